import { defaultCustomItemTexts } from "./constants";
import { languageOf } from "./localize";
import type { CustomItem, Language } from "./types";

// Only the untouched default item is translated: anything the streamer named stays as written.
// Another writer may store a name or unit that is not text (an object of translations, say): it
// reads as empty, as if none were given, so that no view fails on it.
const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

function isDefaultWorkout(item: CustomItem): boolean {
  return item.id === "workout";
}

export function streakDisplayName(item: CustomItem, language: Language | string): string {
  if (isDefaultWorkout(item) && item.name === defaultCustomItemTexts.ja.name)
    return defaultCustomItemTexts[languageOf(language)].name;
  return textOf(item.name);
}

export function streakDisplayUnit(item: CustomItem, language: Language | string): string {
  if (isDefaultWorkout(item) && item.unit === defaultCustomItemTexts.ja.unit)
    return defaultCustomItemTexts[languageOf(language)].unit;
  return textOf(item.unit);
}

/** The unit a count item without one of its own is shown with. */
export const defaultCountUnit = (language: Language): string =>
  defaultCustomItemTexts[language].unit;
