import { describe, expect, it } from "vitest";
import type { SessionRecord } from "../document/types";
import { documentWith, local } from "../testing/sessionDocuments";
import { localDayKey } from "./calendar";
import {
  checkpointSession,
  displayPhase,
  isPaused,
  phaseDurationSeconds,
  remainingSeconds,
  statusText,
} from "./engine";

const t = local(2026, 7, 15, 10, 0, 0);
const idle = documentWith({ session: { dayKey: localDayKey(t) } }).session;
const states: Record<string, Partial<SessionRecord>> = {
  idle: {},
  studyRunning: { phase: "study", tracking: true, phaseStartedAt: t, phaseEndsAt: t + 60_000 },
  studyPaused: {
    phase: "study",
    phaseStartedAt: t,
    pausedRemainingSeconds: 30,
    pauseReason: "manual",
  },
  breakRunning: { phase: "break", phaseStartedAt: t, phaseEndsAt: t + 60_000 },
  breakPaused: {
    phase: "break",
    phaseStartedAt: t,
    pausedRemainingSeconds: 30,
    pauseReason: "voice",
  },
  studyCompleted: { phase: "study", phaseStartedAt: t, intervalCompleted: true },
  breakCompleted: { phase: "break", phaseStartedAt: t, intervalCompleted: true },
};
const sessionIn = (state: string, more: Partial<SessionRecord> = {}): SessionRecord => ({
  ...idle,
  lastCheckpointAt: t,
  ...states[state],
  ...more,
});

describe("reading the session state", () => {
  it.each([
    ["idle", false, "idle", "待機中", "Ready"],
    ["studyRunning", false, "study", "学習中", "Studying"],
    ["studyPaused", true, "paused", "学習中", "Studying"],
    ["breakRunning", false, "break", "休憩中", "On break"],
    ["breakPaused", true, "paused", "休憩中", "On break"],
    ["studyCompleted", false, "study", "学習終了", "Study finished"],
    ["breakCompleted", false, "break", "休憩終了", "Break finished"],
  ])("%s: paused %o, display %o, status %o / %o", (state, paused, display, ja, en) => {
    const session = sessionIn(state);
    expect(isPaused(session)).toBe(paused);
    expect(displayPhase(session)).toBe(display);
    expect(statusText(session, "ja")).toBe(ja);
    expect(statusText(session, "en")).toBe(en);
  });

  it("does not read a completed interval with a stored pause as paused", () => {
    expect(isPaused(sessionIn("studyCompleted", { pausedRemainingSeconds: 5 }))).toBe(false);
  });
});

describe("phaseDurationSeconds", () => {
  it.each([
    [{ studyDurationSeconds: 1500.9 }, "study", 1500],
    [{ studyDurationSeconds: -3, studyMinutes: 25 }, "study", 1],
    [{ studyDurationSeconds: null, studyMinutes: 25 }, "study", 1500],
    [{ studyDurationSeconds: "x", studyMinutes: 2000 }, "study", 86400],
    [{ breakDurationSeconds: 300 }, "break", 300],
    [{ breakDurationSeconds: 300 }, "anything", 300],
    [{ breakMinutes: 7 }, "break", 420],
    [{}, "study", 1800],
    [{}, "break", 600],
  ])("%o for %s is %i s", (settings, kind, expected) => {
    expect(phaseDurationSeconds(settings, kind)).toBe(expected);
  });
});

describe("remainingSeconds", () => {
  it.each([
    ["a running phase with 1 ms left", sessionIn("studyRunning", { phaseEndsAt: t + 1 }), t, 1],
    ["a running phase at its end", sessionIn("studyRunning", { phaseEndsAt: t }), t, 0],
    ["a running phase past its end", sessionIn("breakRunning", { phaseEndsAt: t - 5_000 }), t, 0],
    [
      "a running phase 10.2 s before its end",
      sessionIn("studyRunning", { phaseEndsAt: t + 10_200 }),
      t,
      11,
    ],
    ["a pause", sessionIn("breakPaused"), t + 999_999, 30],
    [
      "a pause with a negative count",
      sessionIn("studyPaused", { pausedRemainingSeconds: -4 }),
      t,
      0,
    ],
    ["idle", sessionIn("idle"), t, 0],
    ["a completed interval", sessionIn("studyCompleted"), t, 0],
    [
      "a clock set back behind the last credit",
      sessionIn("studyRunning", { lastCheckpointAt: t, phaseEndsAt: t + 60_000 }),
      t - 3_600_000,
      60,
    ],
    [
      "a session never credited",
      sessionIn("breakRunning", { lastCheckpointAt: 0, phaseEndsAt: t + 20_000 }),
      t,
      20,
    ],
  ])("%s", (_name, session, now, expected) => {
    expect(remainingSeconds(session, now)).toBe(expected);
  });
});

describe("checkpointSession", () => {
  const day = localDayKey(t);
  const running = sessionIn("studyRunning", {
    sessionSeconds: 100,
    todaySeconds: 200,
    totalSeconds: 1000,
    dailySeconds: { [day]: 200, "2026-07-01": 800 },
  });

  it("credits whole seconds and keeps the fraction pending", () => {
    const result = checkpointSession(running, t + 15_700);
    expect(result).toMatchObject({
      lastCheckpointAt: t + 15_000,
      sessionSeconds: 115,
      todaySeconds: 215,
      totalSeconds: 1015,
      dailySeconds: { [day]: 215, "2026-07-01": 800 },
    });
    expect(checkpointSession(result, t + 16_000).sessionSeconds).toBe(116);
    expect(running.sessionSeconds).toBe(100);
  });

  it.each([
    ["less than a second later", running, t + 999],
    ["with the clock set back", running, t - 60_000],
    ["on a break", { ...running, phase: "break", tracking: false } as SessionRecord, t + 60_000],
    [
      "while paused",
      { ...running, tracking: false, phaseEndsAt: null, pausedRemainingSeconds: 9 },
      t + 60_000,
    ],
  ])("credits nothing %s and returns the record itself", (_name, session, now) => {
    expect(checkpointSession(session, now)).toBe(session);
  });

  it.each([0, null, undefined, "1700000000000"])(
    "credits nothing to a tracked study whose credited instant is %j, and counts from now on",
    (instant) => {
      const session = { ...running, lastCheckpointAt: instant } as unknown as SessionRecord;
      const result = checkpointSession(session, t);
      expect(result).toMatchObject({
        lastCheckpointAt: t,
        sessionSeconds: 100,
        totalSeconds: 1000,
      });
      expect(checkpointSession(result, t + 20_000).totalSeconds).toBe(1020);
    },
  );

  // Each case: a tracked study credited last at `last` whose phase ends at `end`, read at `now`;
  // the seconds credited and the day they go to.
  const hour = 3_600_000;
  const at = local;
  it.each([
    ["an end still ahead", at(2026, 7, 15, 10), at(2026, 7, 15, 11), at(2026, 7, 15, 10, 5), 300],
    [
      "an end passed 10 h ago",
      at(2026, 7, 15, 10),
      at(2026, 7, 15, 10, 30),
      at(2026, 7, 15, 20),
      1800,
    ],
    [
      "a sleep of 8 h",
      at(2026, 7, 15, 10, 10),
      at(2026, 7, 15, 10, 30),
      at(2026, 7, 15, 18, 10),
      1200,
    ],
    [
      "an end 0.7 s after the last second",
      at(2026, 7, 15, 10),
      at(2026, 7, 15, 10, 0, 9, 700),
      at(2026, 7, 15, 11),
      9,
    ],
    [
      "an end read at its instant",
      at(2026, 7, 15, 10),
      at(2026, 7, 15, 10, 30),
      at(2026, 7, 15, 10, 30),
      1800,
    ],
    [
      "an end before midnight read the next morning",
      at(2026, 7, 14, 22, 59, 50),
      at(2026, 7, 14, 23, 20),
      at(2026, 7, 15, 9),
      1210,
    ],
    [
      "an end at midnight read the next morning",
      at(2026, 7, 14, 23, 30),
      at(2026, 7, 15, 0, 0),
      at(2026, 7, 15, 9),
      1800,
    ],
    [
      "an end after midnight read the next morning",
      at(2026, 7, 14, 23, 50),
      at(2026, 7, 15, 0, 20),
      at(2026, 7, 15, 9),
      1800,
    ],
    [
      "a phase across the spring clock change",
      at(2026, 3, 8, 1, 50),
      at(2026, 3, 8, 1, 50) + 0.5 * hour,
      at(2026, 3, 8, 9),
      1800,
    ],
    [
      "a phase across the autumn clock change",
      at(2026, 11, 1, 0, 30),
      at(2026, 11, 1, 0, 30) + 2 * hour,
      at(2026, 11, 1, 9),
      7200,
    ],
    [
      "a phase across the autumn clock change, European",
      at(2026, 10, 25, 1, 30),
      at(2026, 10, 25, 1, 30) + 2 * hour,
      at(2026, 10, 26, 9),
      7200,
    ],
  ])("credits %s only up to the end", (_name, last, end, now, seconds) => {
    const lastDay = localDayKey(last);
    const creditedDay = localDayKey(Math.min(now, end) - 1);
    const today = localDayKey(now);
    const session = {
      ...running,
      dayKey: lastDay,
      todaySeconds: 200,
      lastCheckpointAt: last,
      phaseEndsAt: end,
      dailySeconds: { [lastDay]: 200 },
    };
    const result = checkpointSession(session, now);
    expect(result).toMatchObject({
      dayKey: today,
      lastCheckpointAt: last + 1000 * seconds,
      sessionSeconds: 100 + seconds,
      totalSeconds: 1000 + seconds,
    });
    expect(result.dailySeconds).toEqual({
      [lastDay]: 200,
      [creditedDay]: (creditedDay === lastDay ? 200 : 0) + seconds,
    });
    expect(result.todaySeconds).toBe(
      (today === lastDay ? 200 : 0) + (creditedDay === today ? seconds : 0),
    );
    // The display session at any later clock value stays where the end left it.
    const later = checkpointSession(result, now + 5 * hour);
    if (end <= now) expect(later.totalSeconds).toBe(result.totalSeconds);
  });

  it("reads a record without a daily map as if the whole total was studied today", () => {
    const result = checkpointSession(
      { ...idle, totalSeconds: 5000, todaySeconds: 0, dailySeconds: undefined },
      t,
    );
    expect(result.dailySeconds).toEqual({ [day]: 5000 });
    expect(result.dayKey).toBe(day);
  });

  it("completes a record without a day or an off-stream figure", () => {
    const result = checkpointSession(
      { ...idle, dayKey: "", todaySeconds: 40, offstreamTodaySeconds: undefined, dailySeconds: {} },
      t,
    );
    expect(result).toMatchObject({ dayKey: day, todaySeconds: 40, offstreamTodaySeconds: 0 });
  });

  it.each([
    ["a later day", "2026-07-14"],
    ["an earlier day, after the clock was set back", "2026-07-16"],
  ])("clears the day's figures on %s but keeps the session and the daily map", (_n, stored) => {
    const record = {
      ...idle,
      dayKey: stored,
      sessionSeconds: 70,
      todaySeconds: 70,
      offstreamTodaySeconds: 20,
      dailySeconds: { [stored]: 70 },
    };
    expect(checkpointSession(record, t)).toMatchObject({
      dayKey: day,
      sessionSeconds: 70,
      todaySeconds: 0,
      offstreamTodaySeconds: 0,
      dailySeconds: { [stored]: 70 },
    });
  });
});
