import { defaultCustomItemTexts } from "./constants";
import { languageOf } from "./localize";
import type { CustomItem, Language } from "./types";

// Only the untouched default item is translated: anything the streamer named stays as written.
function isDefaultWorkout(item: CustomItem): boolean {
  return item.id === "workout";
}

export function streakDisplayName(item: CustomItem, language: Language | string): string {
  if (isDefaultWorkout(item) && item.name === defaultCustomItemTexts.ja.name)
    return defaultCustomItemTexts[languageOf(language)].name;
  return item.name ?? "";
}

export function streakDisplayUnit(item: CustomItem, language: Language | string): string {
  if (isDefaultWorkout(item) && item.unit === defaultCustomItemTexts.ja.unit)
    return defaultCustomItemTexts[languageOf(language)].unit;
  return item.unit ?? "";
}

/** The unit a count item without one of its own is shown with. */
export const defaultCountUnit = (language: Language): string =>
  defaultCustomItemTexts[language].unit;
