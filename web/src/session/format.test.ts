import { describe, expect, it } from "vitest";
import { formatClock, formatHoursMinutes } from "./format";

describe("time formats", () => {
  it.each([
    [0, "00:00", "0m", "0分"],
    [59, "00:59", "0m", "0分"],
    [60, "01:00", "1m", "1分"],
    [65, "01:05", "1m", "1分"],
    [3599, "59:59", "59m", "59分"],
    [3600, "1:00:00", "1h 0m", "1時間0分"],
    [5400, "1:30:00", "1h 30m", "1時間30分"],
    [86400, "24:00:00", "24h 0m", "24時間0分"],
    [360000, "100:00:00", "100h 0m", "100時間0分"],
    [59.9, "00:59", "0m", "0分"],
    [-5, "00:00", "0m", "0分"],
    [NaN, "00:00", "0m", "0分"],
  ])("%o s reads %o, %o and %o", (seconds, clock, english, japanese) => {
    expect(formatClock(seconds)).toBe(clock);
    expect(formatHoursMinutes(seconds, "en")).toBe(english);
    expect(formatHoursMinutes(seconds, "ja")).toBe(japanese);
  });
});
