import { describe, expect, it } from "vitest";
import { streakDisplayName, streakDisplayUnit } from "./customItemNames";
import type { CustomItem } from "./types";

describe("custom item names", () => {
  const workout: CustomItem = {
    id: "workout",
    name: "筋トレ",
    kind: "count",
    count: 0,
    unit: "回",
    visible: true,
  };

  it.each([
    ["the default item in English", workout, "en", "Workout", "times"],
    ["the default item in Japanese", workout, "ja", "筋トレ", "回"],
    ["a renamed default item", { ...workout, name: "腕立て" }, "en", "腕立て", "times"],
    ["a default item with its own unit", { ...workout, unit: "set" }, "en", "Workout", "set"],
    ["another item with the same texts", { ...workout, id: "other" }, "en", "筋トレ", "回"],
  ] as [string, CustomItem, string, string, string][])(
    "%s",
    (_case, item, language, name, unit) => {
      expect(streakDisplayName(item, language)).toBe(name);
      expect(streakDisplayUnit(item, language)).toBe(unit);
    },
  );
});
