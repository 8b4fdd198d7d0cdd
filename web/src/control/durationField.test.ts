import { describe, expect, it } from "vitest";
import { formatDurationField, parseDurationField, sanitizeDurationText } from "./durationField";
import { offstreamSecondsOf } from "./offstream";

describe("duration field text", () => {
  it.each([
    [1800, "00:30:00"],
    [1, "00:00:01"],
    [86400, "24:00:00"],
    [3599.9, "00:59:59"],
    [0, "00:00:01"],
    [-5, "00:00:01"],
    [90000, "24:00:00"],
    [Number.NaN, "00:00:01"],
  ])("formats %s seconds as %s", (seconds, text) => {
    expect(formatDurationField(seconds)).toBe(text);
  });

  it.each<[string, number | null]>([
    ["25", 1500],
    ["90", 5400],
    ["1440", 86400],
    ["1441", null],
    ["1:30", 90],
    ["0:60", null],
    ["60:00", null],
    ["1:00:00", 3600],
    ["24:00:00", 86400],
    ["24:00:01", null],
    ["0:59:59", 3599],
    ["1:60:00", null],
    [" 5 ", 300],
    ["007", 420],
    ["0", null],
    ["00:00:00", null],
    ["", null],
    ["   ", null],
    ["1::", null],
    [":30", null],
    ["1:2:3:4", null],
    ["1.5", null],
    ["-1", null],
    ["１２", null],
  ])("parses %j as %s", (text, seconds) => {
    expect(parseDurationField(text)).toBe(seconds);
  });

  it.each([
    ["12:34:56", "12:34:56"],
    ["1a2b:3", "12:3"],
    ["１２:30", ":30"],
    ["123456789", "12345678"],
    ["1 : 30", "1:30"],
  ])("keeps %j as %j while typing", (typed, kept) => {
    expect(sanitizeDurationText(typed)).toBe(kept);
  });
});

describe("off-stream seconds of the two fields", () => {
  it.each([
    ["1", "30", 5400],
    ["0", "0", 0],
    ["", "", 0],
    ["0", "75", 4500],
    ["1.5", "0", 5400],
    ["0", "0.5", 30],
    ["-2", "10", 600],
    ["abc", "10", 600],
    ["1e400", "0", 0],
  ])("hours %j and minutes %j give %s", (hours, minutes, seconds) => {
    expect(offstreamSecondsOf(hours, minutes)).toBe(seconds);
  });
});
