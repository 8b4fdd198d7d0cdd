import type { CustomItem, Language } from "./types";

// Only the untouched default item is translated: anything the streamer named stays as written.
function isDefaultWorkout(item: CustomItem): boolean {
  return item.id === "workout";
}

export function streakDisplayName(item: CustomItem, language: Language | string): string {
  if (isDefaultWorkout(item) && item.name === "筋トレ" && language === "en") return "Workout";
  return item.name ?? "";
}

export function streakDisplayUnit(item: CustomItem, language: Language | string): string {
  if (isDefaultWorkout(item) && item.unit === "回" && language === "en") return "times";
  return item.unit ?? "";
}
