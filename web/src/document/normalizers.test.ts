import { describe, expect, it } from "vitest";
import { metricKindOrder, metricSlotIds } from "./constants";
import {
  clampText,
  clampVoiceSeconds,
  normalizeBoardFont,
  normalizeCompletionSound,
  normalizeMetricKinds,
} from "./normalizers";

describe("clampText", () => {
  it.each([
    ["tabs, line breaks and form feeds", "a\t\tb\r\n\fc\vd", 20, "a b c d"],
    ["no-break and ideographic spaces", "\u00a0一\u3000\u3000二\u00a0", 20, "一 二"],
    ["line and paragraph separators and the BOM", "\ufeffa\u2028\u2029b\ufeff", 20, "a b"],
    ["other Zs spaces", "a\u2003\u202f\u205fb\u1680c", 20, "a b c"],
    ["a cut after collapsing", "  one   two  three ", 7, "one two"],
    ["a cut that leaves a space at the end", "one two", 4, "one "],
    ["a cut counting UTF-16 code units", "😀😀ab", 5, "😀😀a"],
    ["a cut that would split a surrogate pair", "😀😀", 3, "😀"],
    ["79 letters and an emoji cut to 80", `${"a".repeat(79)}😀`, 80, "a".repeat(79)],
    ["an emoji that ends exactly at the limit", `${"a".repeat(78)}😀b`, 80, `${"a".repeat(78)}😀`],
    ["nothing but white space", " \n\t ", 10, ""],
  ])("handles %s", (_name, text, limit, expected) => {
    expect(clampText(text, limit)).toBe(expected);
  });

  it("keeps a zero-width space, which is not white space", () => {
    expect(clampText("a\u200bb", 5)).toBe("a\u200bb");
  });
});

describe("small value normalisers", () => {
  it.each([
    ["serif", "modern"],
    ["modern", "modern"],
    ["system", "system"],
    ["sans", "sans"],
    ["Comic", "sans"],
    [null, "sans"],
  ])("board font %o reads as %o", (value, expected) => {
    expect(normalizeBoardFont(value)).toBe(expected);
  });

  it.each([
    ["bell", "bell"],
    ["beep", "beep"],
    ["chime", "chime"],
    ["BELL", "chime"],
    [undefined, "chime"],
  ])("completion sound %o reads as %o", (value, expected) => {
    expect(normalizeCompletionSound(value)).toBe(expected);
  });

  it.each([
    [5.5, undefined, 5.5],
    [-1, undefined, 1],
    [Infinity, undefined, 2],
    [NaN, 7, 7],
    ["4", 30, 10],
    [undefined, null, 2],
  ])("voice delay %o with fallback %o is %o", (value, fallback, expected) => {
    expect(clampVoiceSeconds(value, fallback)).toBe(expected);
  });
});

describe("normalizeMetricKinds", () => {
  const isOneToOne = (map: Record<string, string>) =>
    Object.keys(map).sort().join() === [...metricSlotIds].sort().join() &&
    Object.values(map).sort().join() === [...metricKindOrder].sort().join();

  it.each([
    ["no map", undefined],
    ["a list", ["week"]],
    ["one kind moved", { today: "week" }],
    ["every slot showing the total", Object.fromEntries(metricSlotIds.map((s) => [s, "total"]))],
    ["empty and null values", { session: "", today: null, metric7: "session" }],
    ["a kind that does not exist", { session: "hours" }],
  ])("places each kind on exactly one slot for %s", (_name, map) => {
    expect(isOneToOne(normalizeMetricKinds(map))).toBe(true);
  });

  it("fills emptied slots with the first kinds not yet placed, in slot order", () => {
    expect(normalizeMetricKinds({ session: "", today: null, metric7: "session" })).toEqual({
      session: "session",
      today: "today",
      streaks: "streaks",
      metric4: "week",
      metric5: "month",
      metric6: "year",
      metric7: "total",
    });
    expect(normalizeMetricKinds({ session: "total", metric7: "session" })).toMatchObject({
      session: "total",
      metric7: "session",
    });
  });
});
