import { maxPhaseSeconds } from "../config";
import type { Settings, StateDocument } from "../document/types";
import type { DocumentUpdater } from "../session";

export type PatchState = (updater: DocumentUpdater) => void;
export type PatchSettings = (patch: Partial<Settings>) => void;
export type IntervalKind = "study" | "break";
export type SetIntervalDuration = (kind: IntervalKind, seconds: number) => void;

/** A copy of the document whose settings take every member the patch names, whole. */
export function mergeSettings(document: StateDocument, patch: Partial<Settings>): StateDocument {
  return { ...document, settings: { ...document.settings, ...patch } };
}

/** The settings members a phase length sets: whole seconds within a day, and minutes rounded up. */
export function intervalDurationPatch(
  kind: IntervalKind | string,
  seconds: number,
): Partial<Settings> {
  const whole = Math.floor(Number(seconds));
  const n = Number.isFinite(whole) ? Math.min(maxPhaseSeconds, Math.max(1, whole)) : 1;
  const minutes = Math.max(1, Math.ceil(n / 60));
  return kind === "study"
    ? { studyDurationSeconds: n, studyMinutes: minutes }
    : { breakDurationSeconds: n, breakMinutes: minutes };
}
