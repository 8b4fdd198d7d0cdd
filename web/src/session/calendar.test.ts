import { describe, expect, it } from "vitest";
import { documentWith, local } from "../testing/sessionDocuments";
import { localDayKey, periodTotals, streakDayCount } from "./calendar";
import { checkpointSession } from "./engine";

// These cases use the machine's local calendar; the unit-test script runs them in two zones.
describe("local days", () => {
  it.each([
    [local(2026, 1, 5, 0, 0, 0, 0), "2026-01-05"],
    [local(2026, 1, 4, 23, 59, 59, 999), "2026-01-04"],
    [local(2026, 12, 31, 23, 0), "2026-12-31"],
    [local(987, 3, 9), "0987-03-09"],
  ])("%i is %s", (instant, key) => {
    expect(localDayKey(instant)).toBe(key);
  });

  it("credits a study running across local midnight to the new day", () => {
    const session = documentWith({
      session: {
        phase: "study",
        tracking: true,
        phaseEndsAt: local(2026, 7, 16, 1, 0),
        lastCheckpointAt: local(2026, 7, 15, 23, 59, 50),
        sessionSeconds: 500,
        todaySeconds: 400,
        totalSeconds: 9000,
        dayKey: "2026-07-15",
        dailySeconds: { "2026-07-15": 400 },
      },
    }).session;
    const result = checkpointSession(session, local(2026, 7, 16, 0, 0, 20, 500));
    expect(result).toMatchObject({
      dayKey: "2026-07-16",
      sessionSeconds: 530,
      todaySeconds: 30,
      totalSeconds: 9030,
      dailySeconds: { "2026-07-15": 400, "2026-07-16": 30 },
      lastCheckpointAt: local(2026, 7, 16, 0, 0, 20),
    });
  });

  it("shows an idle day's figure as 0 right after midnight without changing the record", () => {
    const session = documentWith({ session: { dayKey: "2026-07-15", todaySeconds: 3600 } }).session;
    const nextDay = local(2026, 7, 16, 0, 0, 1);
    expect(periodTotals(checkpointSession(session, nextDay), nextDay).today).toBe(0);
    expect(session.todaySeconds).toBe(3600);
  });
});

describe("periodTotals", () => {
  const daily = {
    "2025-12-28": 1,
    "2025-12-29": 2,
    "2025-12-31": 4,
    "2026-01-01": 8,
    "2026-01-02": 16,
    "2026-07-12": 32,
    "2026-07-13": 64,
    "2026-07-19": 128,
    "2026-07-20": 256,
    "2026-12-28": 512,
    "2026-12-31": 1024,
    "2027-01-02": 2048,
    "2027-01-03": 4096,
  };
  const session = documentWith({
    session: {
      sessionSeconds: 11,
      todaySeconds: 22,
      totalSeconds: 33,
      dailySeconds: daily,
    },
  }).session;

  it.each([
    [
      "a Sunday counts the week from the Monday before and skips later days",
      local(2026, 7, 19, 23, 30),
      { week: 64 + 128, month: 32 + 64 + 128, year: 8 + 16 + 32 + 64 + 128 },
    ],
    [
      "a Monday starts a new week",
      local(2026, 7, 20, 0, 5),
      { week: 256, month: 32 + 64 + 128 + 256, year: 8 + 16 + 32 + 64 + 128 + 256 },
    ],
    [
      "the second of January keeps December's days in the week only",
      local(2027, 1, 2, 9),
      { week: 512 + 1024 + 2048, month: 2048, year: 2048 },
    ],
    [
      "the first of January with a week from 2025-12-29",
      local(2026, 1, 1, 0, 0, 0, 1),
      { week: 2 + 4 + 8, month: 8, year: 8 },
    ],
  ])("%s", (_name, now, expected) => {
    expect(periodTotals(session, now)).toEqual({
      session: 11,
      today: 22,
      total: 33,
      ...expected,
    });
  });

  it("reads a record without a daily map as zero periods", () => {
    const record = { ...session, dailySeconds: undefined };
    expect(periodTotals(record, local(2026, 7, 19))).toMatchObject({ week: 0, month: 0, year: 0 });
  });
});

describe("streakDayCount", () => {
  const today = local(2026, 7, 20, 8); // a Monday
  it.each([
    ["the start date itself", "2026-07-20", undefined, undefined, 0],
    ["the next day", "2026-07-19", "all", undefined, 1],
    ["a start date tomorrow", "2026-07-21", "weekdays", undefined, -1],
    ["a date that does not exist", "2026-02-30", "all", undefined, 0],
    ["a start date without leading zeros", "2026-7-1", "all", undefined, 0],
    ["an empty start date", "", "all", undefined, 0],
    ["no start date", undefined, "all", undefined, 0],
    ["a month 13", "2026-13-01", "all", undefined, 0],
    ["a leap day", "2024-02-29", "all", undefined, 872],
    ["weekdays from a Friday, on the Monday", "2026-07-17", "weekdays", undefined, 1],
    ["weekends from a Friday, on the Monday", "2026-07-17", "weekends", undefined, 2],
    ["weekdays over three weeks and a day", "2026-06-28", "weekdays", undefined, 16],
    ["custom Sundays and Mondays, given twice", "2026-07-05", "custom", [0, 1, 1], 5],
    ["custom days without numbers", "2026-07-05", "custom", undefined, 0],
    ["custom days out of range", "2026-07-05", "custom", [7, -1, 1.5], 0],
    ["an unknown mode, read as custom", "2026-07-13", "odd", [2], 1],
  ])("%s", (_name, startedOn, dayMode, weekdays, expected) => {
    expect(streakDayCount(startedOn, dayMode, weekdays, today)).toBe(expected);
  });

  it("counts calendar days across daylight-saving changes", () => {
    expect(streakDayCount("2026-03-01", "all", undefined, local(2026, 3, 15, 0, 30))).toBe(14);
    expect(streakDayCount("2026-10-20", "all", undefined, local(2026, 11, 3, 23, 30))).toBe(14);
  });
});
