import { describe, expect, it } from "vitest";
import type { SessionRecord, StateDocument } from "../document/types";
import { documentWith, local } from "../testing/sessionDocuments";
import { localDayKey } from "./calendar";
import {
  addStudyTime,
  applySessionChange,
  completePhase,
  finish,
  pause,
  resumeVoicePause,
  saveCheckpoint,
  startBreak,
  startStudy,
  togglePause,
  type DocumentUpdater,
  type LastRunningEnd,
  type SessionChange,
} from "./transitions";

const t0 = local(2026, 7, 15, 10, 0, 0);
const day = localDayKey(t0);
const counters = {
  sessionSeconds: 300,
  todaySeconds: 600,
  offstreamTodaySeconds: 0,
  totalSeconds: 6000,
  dayKey: day,
  dailySeconds: { [day]: 600 },
};
const base = { ...counters, lastCheckpointAt: t0 };
const states: Record<string, Partial<SessionRecord>> = {
  Idle: { ...base, phase: "idle", tracking: false },
  StudyRunning: {
    ...base,
    phase: "study",
    tracking: true,
    phaseStartedAt: t0,
    phaseEndsAt: t0 + 1_500_000,
  },
  StudyPaused: {
    ...base,
    phase: "study",
    phaseStartedAt: t0,
    pausedRemainingSeconds: 40,
    pauseReason: "manual",
  },
  BreakRunning: { ...base, phase: "break", phaseStartedAt: t0, phaseEndsAt: t0 + 300_000 },
  BreakPaused: {
    ...base,
    phase: "break",
    phaseStartedAt: t0,
    pausedRemainingSeconds: 40,
    pauseReason: "voice",
  },
  Completed: { ...base, phase: "break", phaseStartedAt: t0, intervalCompleted: true },
};
const settings = { studyDurationSeconds: 1500, breakDurationSeconds: 300 };
const docIn = (state: string, more: Partial<SessionRecord> = {}, moreSettings = {}) =>
  documentWith({
    session: { ...states[state], ...more },
    settings: { ...settings, ...moreSettings },
  });

// Actions run 2.5 s after the last credit, so a running study has 2 s to credit first.
const t = t0 + 2_500;
const running = (phase: "study" | "break", length: number) => ({
  phase,
  tracking: phase === "study",
  intervalCompleted: false,
  phaseStartedAt: t,
  phaseEndsAt: t + length * 1000,
  pausedRemainingSeconds: null,
  pauseReason: null,
  lastCheckpointAt: t,
});
const idleMembers = {
  phase: "idle" as const,
  tracking: false,
  intervalCompleted: false,
  phaseStartedAt: null,
  phaseEndsAt: null,
  pausedRemainingSeconds: null,
  pauseReason: null,
  lastCheckpointAt: t,
};

describe("session actions", () => {
  const table: Array<[string, string, SessionChange, Partial<SessionRecord>]> = [
    ["Idle", "startStudy", startStudy, { ...running("study", 1500), sessionSeconds: 0 }],
    ["StudyRunning", "startStudy", startStudy, { ...running("study", 1500), sessionSeconds: 302 }],
    ["BreakRunning", "startStudy", startStudy, { ...running("study", 1500), sessionSeconds: 300 }],
    ["BreakPaused", "startStudy", startStudy, { ...running("study", 1500), sessionSeconds: 300 }],
    ["Completed", "startStudy", startStudy, { ...running("study", 1500), sessionSeconds: 300 }],
    ["Idle", "startBreak", startBreak, { ...running("break", 300), sessionSeconds: 300 }],
    ["StudyRunning", "startBreak", startBreak, { ...running("break", 300), sessionSeconds: 302 }],
    [
      "StudyRunning",
      "togglePause",
      togglePause,
      {
        phase: "study",
        tracking: false,
        phaseEndsAt: null,
        pausedRemainingSeconds: 1498,
        pauseReason: "manual",
        phaseStartedAt: t0,
        lastCheckpointAt: t,
        totalSeconds: 6002,
      },
    ],
    [
      "BreakRunning",
      "pause(voice)",
      pause("voice"),
      {
        phase: "break",
        tracking: false,
        phaseEndsAt: null,
        pausedRemainingSeconds: 298,
        pauseReason: "voice",
        lastCheckpointAt: t,
      },
    ],
    [
      "StudyPaused",
      "togglePause",
      togglePause,
      {
        phase: "study",
        tracking: true,
        phaseEndsAt: t + 40_000,
        pausedRemainingSeconds: null,
        pauseReason: null,
        phaseStartedAt: t0,
        lastCheckpointAt: t,
      },
    ],
    [
      "BreakPaused",
      "togglePause",
      togglePause,
      {
        phase: "break",
        tracking: false,
        phaseEndsAt: t + 40_000,
        pausedRemainingSeconds: null,
        pauseReason: null,
        lastCheckpointAt: t,
      },
    ],
    [
      "BreakPaused",
      "resumeVoicePause",
      resumeVoicePause,
      {
        phase: "break",
        tracking: false,
        phaseEndsAt: t + 40_000,
        pausedRemainingSeconds: null,
        pauseReason: null,
      },
    ],
    ["StudyRunning", "finish", finish, { ...idleMembers, sessionSeconds: 302, totalSeconds: 6002 }],
    ["StudyPaused", "finish", finish, { ...idleMembers, sessionSeconds: 300 }],
    ["Completed", "finish", finish, { ...idleMembers, sessionSeconds: 300 }],
  ];

  it.each(table)("%s, %s", (state, _action, change, expected) => {
    const doc = docIn(state);
    const result = applySessionChange(doc, change, t);
    expect(result).not.toBe(doc);
    expect(result.session).toMatchObject(expected);
    expect(result.settings).toBe(doc.settings);
  });

  it.each([
    ["Idle", togglePause],
    ["Completed", togglePause],
    ["Idle", pause()],
    ["StudyPaused", pause("voice")],
    ["Completed", pause()],
    ["StudyPaused", resumeVoicePause],
    ["StudyRunning", resumeVoicePause],
  ])("%s keeps its state for an action that does not apply", (state, change) => {
    const doc = docIn(state);
    const result = applySessionChange(doc, change, t);
    expect(result).not.toBe(doc);
    const credited = state === "StudyRunning" ? 2 : 0;
    expect(result.session).toEqual({
      ...doc.session,
      lastCheckpointAt: t0 + credited * 1000,
      sessionSeconds: 300 + credited,
      todaySeconds: 600 + credited,
      totalSeconds: 6000 + credited,
      dailySeconds: { [day]: 600 + credited },
    });
  });

  // The study's end passed 2 h before each action, which no window handled.
  it.each([
    ["togglePause", togglePause],
    ["finish", finish],
    ["startBreak", startBreak],
    ["startStudy", startStudy],
  ])("%s long after the study's end credits it up to its end only", (_name, change) => {
    const doc = docIn("StudyRunning");
    const result = applySessionChange(doc, change, t0 + 1_500_000 + 7_200_000);
    expect(result.session).toMatchObject({ totalSeconds: 7500, dailySeconds: { [day]: 2100 } });
  });

  it("stores 11 s for a pause 10.2 s before the end and ends 11 s after the resume", () => {
    const doc = docIn("StudyRunning", { phaseEndsAt: t + 10_200 });
    const paused = applySessionChange(doc, togglePause, t);
    expect(paused.session.pausedRemainingSeconds).toBe(11);
    const resumed = applySessionChange(paused, togglePause, t + 60_000);
    expect(resumed.session.phaseEndsAt).toBe(t + 60_000 + 11_000);
  });

  it("drops the unfinished second when a study is paused", () => {
    const doc = docIn("StudyRunning");
    const paused = applySessionChange(doc, togglePause, t0 + 15_700);
    expect(paused.session).toMatchObject({ sessionSeconds: 315, lastCheckpointAt: t0 + 15_700 });
    const resumed = applySessionChange(paused, togglePause, t0 + 20_000);
    expect(applySessionChange(resumed, finish, t0 + 20_999).session.sessionSeconds).toBe(315);
  });
});

describe("addStudyTime", () => {
  it("credits the running study first and keeps its pending fraction", () => {
    const doc = docIn("StudyRunning");
    const result = addStudyTime(doc, 60, t0 + 15_700);
    expect(result.session).toMatchObject({
      lastCheckpointAt: t0 + 15_000,
      sessionSeconds: 315,
      todaySeconds: 675,
      offstreamTodaySeconds: 60,
      totalSeconds: 6075,
      dailySeconds: { [day]: 675 },
      phaseEndsAt: t0 + 1_500_000,
    });
  });

  it.each([
    ["0 seconds", 0, 0],
    ["less than a second", 0.9, 0],
    ["minus less than a second", -0.9, 30],
    ["a subtraction with nothing added today", -60, 0],
    ["a number that is not finite", NaN, 30],
  ])("writes nothing for %s", (_name, seconds, offstream) => {
    const doc = docIn("Idle", { offstreamTodaySeconds: offstream });
    expect(addStudyTime(doc, seconds, t)).toBe(doc);
  });

  it("takes back only what was added by hand today", () => {
    const doc = docIn("Idle", {
      todaySeconds: 5400,
      offstreamTodaySeconds: 1800,
      totalSeconds: 9000,
      dailySeconds: { [day]: 5400 },
    });
    expect(addStudyTime(doc, -7200, t).session).toMatchObject({
      todaySeconds: 3600,
      offstreamTodaySeconds: 0,
      totalSeconds: 7200,
      dailySeconds: { [day]: 3600 },
      sessionSeconds: 300,
    });
  });

  it("never takes a counter below 0", () => {
    const doc = docIn("Idle", {
      todaySeconds: 10,
      offstreamTodaySeconds: 100,
      totalSeconds: 20,
      dailySeconds: {},
    });
    expect(addStudyTime(doc, -50.7, t).session).toMatchObject({
      todaySeconds: 0,
      offstreamTodaySeconds: 50,
      totalSeconds: 0,
      dailySeconds: { [day]: 0 },
    });
  });

  it("cannot take back yesterday's off-stream time", () => {
    const doc = docIn("Idle", { dayKey: "2026-07-14", offstreamTodaySeconds: 600 });
    expect(addStudyTime(doc, -600, t)).toBe(doc);
  });

  it("adds without an upper limit, truncating toward zero", () => {
    const doc = docIn("Idle");
    expect(addStudyTime(doc, 10_000_000.8, t).session).toMatchObject({
      offstreamTodaySeconds: 10_000_000,
      totalSeconds: 10_006_000,
    });
  });
});

/** The store's immediate write path in miniature: keeps the latest document and every write. */
function writer(initial: StateDocument) {
  const state = { latest: initial, writes: [] as StateDocument[] };
  const update = (updater: DocumentUpdater) => {
    const next = updater(state.latest);
    if (next === state.latest) return;
    state.latest = next;
    state.writes.push(next);
  };
  return { state, update };
}

describe("completePhase", () => {
  const end = t0 + 1_500_000;
  const noSound = () => {
    throw new Error("no sound expected");
  };
  const seenRunning = (doc: StateDocument, lastRunningEnd: LastRunningEnd) =>
    completePhase(
      doc,
      end - 1_000,
      lastRunningEnd,
      () => {
        throw new Error("nothing may be written while time is left");
      },
      noSound,
    );

  function run(doc: StateDocument, n: number, seen: boolean) {
    const sounds: Array<[string, string | undefined]> = [];
    const lastRunningEnd: LastRunningEnd = { current: null };
    if (seen) seenRunning(doc, lastRunningEnd);
    const { state, update } = writer(doc);
    completePhase(doc, n, lastRunningEnd, update, (phase, sound) => sounds.push([phase, sound]));
    return { sounds, writes: state.writes, lastRunningEnd };
  }

  it("remembers an end it sees ahead", () => {
    const lastRunningEnd: LastRunningEnd = { current: null };
    seenRunning(docIn("StudyRunning"), lastRunningEnd);
    expect(lastRunningEnd.current).toBe(end);
  });

  it("cycles a study into a full break at the tick that finds its end, with the study sound", () => {
    const n = end + 400;
    const { sounds, writes, lastRunningEnd } = run(docIn("StudyRunning"), n, true);
    expect(sounds).toEqual([["study", "chime"]]);
    expect(lastRunningEnd.current).toBeNull();
    expect(writes).toHaveLength(1);
    expect(writes[0].session).toMatchObject({
      phase: "break",
      tracking: false,
      phaseStartedAt: n,
      phaseEndsAt: n + 300_000,
      lastCheckpointAt: n,
      sessionSeconds: 1800,
      totalSeconds: 7500,
    });
  });

  it("cycles a break into a study that goes on counting the session", () => {
    const breakEnd = t0 + 300_000;
    const doc = docIn("BreakRunning", {}, { completionSound: "gong" });
    const lastRunningEnd: LastRunningEnd = { current: breakEnd };
    const sounds: string[][] = [];
    const { state, update } = writer(doc);
    completePhase(doc, breakEnd, lastRunningEnd, update, (...args) =>
      sounds.push(args as string[]),
    );
    expect(sounds).toEqual([["break", "chime"]]);
    expect(state.latest.session).toMatchObject({
      phase: "study",
      tracking: true,
      phaseEndsAt: breakEnd + 1_500_000,
      sessionSeconds: 300,
    });
  });

  it("completes the interval when automatic cycling is off", () => {
    const doc = docIn("StudyRunning", {}, { autoCycleEnabled: false, completionSound: "bell" });
    const { sounds, writes } = run(doc, end, true);
    expect(sounds).toEqual([["study", "bell"]]);
    expect(writes[0].session).toMatchObject({
      phase: "study",
      tracking: false,
      intervalCompleted: true,
      phaseStartedAt: t0,
      phaseEndsAt: null,
      pausedRemainingSeconds: null,
      pauseReason: null,
      lastCheckpointAt: end,
    });
  });

  it("handles an end that passed while no window ran: credited up to the end, no sound", () => {
    const n = end + 3_600_500;
    const { sounds, writes } = run(docIn("StudyRunning"), n, false);
    expect(sounds).toEqual([]);
    expect(writes[0].session).toMatchObject({
      phase: "break",
      phaseStartedAt: n,
      phaseEndsAt: n + 300_000,
      lastCheckpointAt: n,
      sessionSeconds: 300 + 1500,
      totalSeconds: 6000 + 1500,
    });
  });

  it("credits an end missed in a sleep up to the end, and the sound of an end it saw", () => {
    const n = end + 8 * 3_600_000;
    const { sounds, writes } = run(docIn("StudyRunning"), n, true);
    expect(sounds).toEqual([["study", "chime"]]);
    expect(writes[0].session).toMatchObject({ phase: "break", totalSeconds: 6000 + 1500 });
  });

  it("plays nothing with sounds off but still cycles", () => {
    const doc = docIn("StudyRunning", {}, { completionSoundEnabled: false });
    const { sounds, writes } = run(doc, end, true);
    expect(sounds).toEqual([]);
    expect(writes[0].session.phase).toBe("break");
  });

  it.each(["Idle", "StudyPaused", "Completed"])("does nothing in %s", (state) => {
    const { sounds, writes } = run(docIn(state), end + 10_000_000, true);
    expect([sounds, writes]).toEqual([[], []]);
  });

  it("leaves a document that changed after the end was found", () => {
    const shown = docIn("StudyRunning");
    const restarted = applySessionChange(shown, startStudy, end);
    const { state, update } = writer(restarted);
    completePhase(shown, end, { current: end }, update, () => {});
    expect(state.writes).toEqual([]);
  });

  it("does not end a phase just started when the clock value lags behind", () => {
    const startedLater = docIn("BreakRunning", {
      lastCheckpointAt: t0 + 120_000,
      phaseEndsAt: t0 + 120_000 + 300_000,
    });
    const { writes } = run(startedLater, t0, false);
    expect(writes).toEqual([]);
  });

  it("does nothing without a shown document", () => {
    const lastRunningEnd: LastRunningEnd = { current: 5 };
    completePhase(
      null,
      end,
      lastRunningEnd,
      () => {
        throw new Error("no write expected");
      },
      noSound,
    );
    expect(lastRunningEnd.current).toBe(5);
  });
});

describe("saveCheckpoint", () => {
  it.each([
    ["StudyRunning", 14_999, false],
    ["StudyRunning", 15_000, true],
    ["BreakRunning", 60_000, false],
    ["StudyPaused", 60_000, false],
  ])("%s %i ms after the last credit writes: %o", (state, after, written) => {
    const doc = docIn(state);
    const { state: store, update } = writer(doc);
    saveCheckpoint(doc, t0 + after, update);
    expect(store.writes.length).toBe(written ? 1 : 0);
    if (written) {
      expect(store.latest.session).toMatchObject({
        lastCheckpointAt: t0 + 15_000,
        sessionSeconds: 315,
        dailySeconds: { [day]: 615 },
      });
    }
  });

  it("writes nothing more once the study has been credited up to its end", () => {
    const doc = docIn("StudyRunning", { phaseEndsAt: t0 + 20_000 });
    const { state: store, update } = writer(doc);
    saveCheckpoint(doc, t0 + 3_600_000, update);
    expect(store.latest.session).toMatchObject({
      lastCheckpointAt: t0 + 20_000,
      totalSeconds: 6020,
    });
    saveCheckpoint(store.latest, t0 + 3_601_000, update);
    expect(store.writes).toHaveLength(1);
  });

  it("does nothing without a shown document", () => {
    saveCheckpoint(undefined, t0, () => {
      throw new Error("no write expected");
    });
  });
});
