import { describe, expect, it } from "vitest";
import { defaultCustomItem } from "../document";
import type { CustomItem, Language } from "../document/types";
import { localDayKey } from "../session";
import {
  countAriaLabel,
  countFromInput,
  deleteButtonText,
  deleteQuestion,
  itemOptionText,
  kindChange,
  newCustomItem,
  newItemId,
  selectionAfterDelete,
  toggledWeekdays,
  weekdayLabel,
  weekdayOptions,
} from "./customItemLogic";

const now = new Date(2026, 6, 15, 9, 30).getTime();
const item = (over: Partial<CustomItem>): CustomItem => ({
  id: "x",
  name: "読書",
  visible: true,
  ...over,
});

describe("option text of an item", () => {
  it.each<[string, CustomItem, Language, string]>([
    ["count in Japanese", item({ kind: "count", count: 3, unit: "冊" }), "ja", "読書 (3冊)"],
    ["count in English", item({ kind: "count", count: 3, unit: "books" }), "en", "読書 (3 books)"],
    ["fraction floors", item({ kind: "count", count: 2.5, unit: "冊" }), "ja", "読書 (2冊)"],
    ["negative shows 0", item({ kind: "count", count: -4, unit: "冊" }), "ja", "読書 (0冊)"],
    ["empty unit, ja", item({ kind: "count", count: 1, unit: "" }), "ja", "読書 (1回)"],
    ["empty unit, en", item({ kind: "count", count: 1 }), "en", "読書 (1 times)"],
    ["day run", item({ kind: "days" }), "en", "読書 (Day count)"],
    ["missing kind is a day run", item({}), "ja", "読書 (継続日数)"],
    ["empty name", item({ name: "", kind: "days" }), "en", "Untitled (Day count)"],
    ["blank name stays", item({ name: "  ", kind: "days" }), "ja", "   (継続日数)"],
    ["default item, en", { ...defaultCustomItem }, "en", "Workout (0 times)"],
    ["default item, ja", { ...defaultCustomItem }, "ja", "筋トレ (0回)"],
  ])("%s", (_name, entry, language, text) => {
    expect(itemOptionText(entry, language)).toBe(text);
  });
});

describe("new items", () => {
  it.each<[Language, string, string]>([
    ["ja", "新しい項目", "回"],
    ["en", "New item", "times"],
  ])("in a %s UI", (language, name, unit) => {
    expect(newCustomItem("id-1", language)).toEqual({
      id: "id-1",
      name,
      kind: "count",
      count: 0,
      unit,
      visible: true,
    });
  });

  it("take a random UUID, or a stamp when the browser has none", () => {
    expect(newItemId(now, { randomUUID: () => "uuid-1" })).toBe("uuid-1");
    expect(newItemId(now, {})).toBe(`item-${now}`);
  });
});

describe("changing the kind", () => {
  it.each<[string, CustomItem, string, Language, Partial<CustomItem>]>([
    [
      "count to days fills today and every day",
      item({ kind: "count", count: 4, unit: "冊" }),
      "days",
      "ja",
      { kind: "days", startedOn: localDayKey(now), dayMode: "all" },
    ],
    [
      "days keeps a start date and day mode already set",
      item({ kind: "count", startedOn: "2025-01-02", dayMode: "weekends" }),
      "days",
      "en",
      { kind: "days", startedOn: "2025-01-02", dayMode: "weekends" },
    ],
    [
      "days to count keeps the stored count and unit",
      item({ kind: "days", count: 4, unit: "冊" }),
      "count",
      "en",
      { kind: "count", count: 4, unit: "冊" },
    ],
    [
      "count fills the unit by the UI language",
      item({ kind: "days", unit: "" }),
      "count",
      "en",
      { kind: "count", count: 0, unit: "times" },
    ],
    [
      "count fills the Japanese unit",
      item({ kind: "days" }),
      "count",
      "ja",
      { kind: "count", count: 0, unit: "回" },
    ],
  ])("%s", (_name, entry, kind, language, written) => {
    expect(kindChange(entry, kind, language, now)).toEqual(written);
  });
});

describe("field values", () => {
  it.each([
    ["-3", 0],
    ["", 0],
    ["2.5", 2.5],
    ["12", 12],
    ["abc", 0],
    ["1e400", 0],
  ])("count %j stores %j", (text, stored) => {
    expect(countFromInput(text)).toBe(stored);
  });

  it("ticks keep their order and unticking the last day leaves an empty list", () => {
    let days = toggledWeekdays(undefined, 0, true);
    expect(days).toEqual([0]);
    days = toggledWeekdays(days, 1, true);
    expect(days).toEqual([0, 1]);
    expect(toggledWeekdays(days, 1, true)).toEqual([0, 1]);
    days = toggledWeekdays(toggledWeekdays(days, 0, false), 1, false);
    expect(days).toEqual([]);
  });

  it("weekdays run Monday first with letters picked by day number", () => {
    expect(weekdayOptions.map((o) => o.ja).join("")).toBe("月火水木金土日");
    expect(weekdayOptions.map((o) => weekdayLabel(o.day, "en")).join("")).toBe("MTWTFSS");
  });
});

describe("deleting", () => {
  const three = [item({ id: "a" }), item({ id: "b" }), item({ id: "c" })];
  it.each([
    ["the second selects the first", three, "b", "a"],
    ["the first selects the former second", three, "a", "b"],
    ["the only item leaves none", [item({ id: "a" })], "a", null],
  ])("%s", (_name, items, deleted, selected) => {
    expect(selectionAfterDelete(items, deleted)).toBe(selected);
  });

  it.each<[string, Language, string, string]>([
    ["  読書 ", "ja", "読書を削除", "「読書」を削除しますか？"],
    ["   ", "ja", "この項目を削除", "「この項目」を削除しますか？"],
    [" Reading ", "en", "Delete Reading", "Delete “Reading”?"],
    ["", "en", "Delete this item", "Delete “this item”?"],
  ])("name %j in %s", (name, language, button, question) => {
    expect(deleteButtonText(name, language)).toBe(button);
    expect(deleteQuestion(name, language)).toBe(question);
  });

  it.each<[string, Language, string]>([
    ["読書", "ja", "読書の現在の数"],
    ["", "ja", "カスタム項目の現在の数"],
    ["Reading", "en", "Current value for Reading"],
    ["", "en", "Current value for custom item"],
  ])("count label for %j in %s", (name, language, label) => {
    expect(countAriaLabel(name, language)).toBe(label);
  });
});
