import { defaultCountUnit, streakDisplayName, streakDisplayUnit } from "../document";
import type { CustomItem, DayMode, Language, StateDocument } from "../document/types";
import { figureWithUnit, localDayKey } from "../session";
import { translate } from "../ui";

/** Weekday picker, Monday first; 0 is Sunday. */
export const weekdayOptions: readonly { day: number; ja: string }[] = [
  { day: 1, ja: "月" },
  { day: 2, ja: "火" },
  { day: 3, ja: "水" },
  { day: 4, ja: "木" },
  { day: 5, ja: "金" },
  { day: 6, ja: "土" },
  { day: 0, ja: "日" },
];
/** Weekday letters by day number, 0 being Sunday. */
const weekdayLetters: Readonly<Record<Language, readonly string[]>> = {
  ja: ["日", "月", "火", "水", "木", "金", "土"],
  en: ["S", "M", "T", "W", "T", "F", "S"],
};

export function weekdayLabel(day: number, language: Language): string {
  return weekdayLetters[language][day] ?? "";
}

/** Japanese source texts, shown through `t`. */
export const dayModeOptions: readonly { id: DayMode; label: string }[] = [
  { id: "all", label: "毎日" },
  { id: "weekdays", label: "平日のみ" },
  { id: "weekends", label: "土日のみ" },
  { id: "custom", label: "曜日を選ぶ" },
];

export const kindOptions: readonly { id: "days" | "count"; label: string }[] = [
  { id: "days", label: "継続日数" },
  { id: "count", label: "回数・数量" },
];

export function currentItem(items: readonly CustomItem[], selectedId: string | null) {
  return items.find((item) => item.id === selectedId) ?? items[0] ?? null;
}

/** Text of an item's option in the item select. */
export function itemOptionText(item: CustomItem, language: Language): string {
  const name = streakDisplayName(item, language) || translate(language, "名称未設定");
  if (item.kind !== "count") return `${name} (${translate(language, "継続日数")})`;
  const raw = typeof item.count === "number" && Number.isFinite(item.count) ? item.count : 0;
  const count = Math.max(0, Math.floor(raw));
  const unit = streakDisplayUnit(item, language) || defaultCountUnit(language);
  return `${name} (${figureWithUnit[language](count, unit)})`;
}

export function newItemId(
  now: number,
  crypto: { randomUUID?: () => string } | undefined = globalThis.crypto,
): string {
  if (crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `item-${now}`;
}

export function newCustomItem(id: string, language: Language): CustomItem {
  return {
    id,
    name: translate(language, "新しい項目"),
    kind: "count",
    count: 0,
    unit: defaultCountUnit(language),
    visible: true,
  };
}

/** The members written when the kind changes; the other kind's members stay stored. */
export function kindChange(
  item: CustomItem,
  kind: string,
  language: Language,
  now: number,
): Partial<CustomItem> {
  if (kind === "days") {
    return {
      kind: "days",
      startedOn: item.startedOn ? item.startedOn : localDayKey(now),
      dayMode: item.dayMode ? item.dayMode : "all",
    };
  }
  return {
    kind: "count",
    count: item.count ?? 0,
    unit: typeof item.unit === "string" && item.unit ? item.unit : defaultCountUnit(language),
  };
}

/** The count field's text as a stored count: not a number gives 0, negatives rise to 0. */
export function countFromInput(text: string): number {
  if (text.trim() === "") return 0;
  const value = Number(text);
  if (!Number.isFinite(value)) return 0;
  return Math.max(0, value);
}

export function toggledWeekdays(
  included: readonly number[] | undefined,
  day: number,
  checked: boolean,
): number[] {
  const list = Array.isArray(included) ? included : [];
  if (checked) return list.includes(day) ? [...list] : [...list, day];
  return list.filter((entry) => entry !== day);
}

/** The item chosen after deleting one: the first other item of the list as it stood. */
export function selectionAfterDelete(items: readonly CustomItem[], deletedId: string) {
  return items.find((item) => item.id !== deletedId)?.id ?? null;
}

export function deleteButtonText(name: string, language: Language): string {
  const trimmed = name.trim();
  return trimmed
    ? translate(language, "{name}を削除", { name: trimmed })
    : translate(language, "この項目を削除");
}

export function deleteQuestion(name: string, language: Language): string {
  const trimmed = name.trim();
  return trimmed
    ? translate(language, "「{name}」を削除しますか？", { name: trimmed })
    : translate(language, "「この項目」を削除しますか？");
}

export function countAriaLabel(storedName: unknown, language: Language): string {
  return typeof storedName === "string" && storedName
    ? translate(language, "{name}の現在の数", { name: storedName })
    : translate(language, "カスタム項目の現在の数");
}

function withCustomItems(
  state: StateDocument,
  change: (items: CustomItem[]) => CustomItem[],
): StateDocument {
  return { ...state, settings: { ...state.settings, streaks: change(state.settings.streaks) } };
}

export const withItemUpdated = (state: StateDocument, id: string, partial: Partial<CustomItem>) =>
  withCustomItems(state, (items) =>
    items.map((item) => (item.id === id ? { ...item, ...partial } : item)),
  );

export const withItemAdded = (state: StateDocument, item: CustomItem) =>
  withCustomItems(state, (items) => [...items, item]);

export const withItemRemoved = (state: StateDocument, id: string) =>
  withCustomItems(state, (items) => items.filter((item) => item.id !== id));

/** How an item's fields hand a change of the shown item to the editor. */
export type ItemChange = (partial: Partial<CustomItem>) => void;
