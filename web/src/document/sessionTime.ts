import { maxPhaseSeconds } from "../config";
import { isFiniteNumber } from "./normalizers";
import type { SessionRecord } from "./types";

// The phase-time reads that the normaliser's migrations need as much as the session engine does;
// the engine re-exports them as its own.

export const secondsOf = (value: unknown): number => (isFiniteNumber(value) ? value : 0);

// Used only when a document carries no usable length at all.
const fallbackPhaseSeconds = { study: 1800, break: 600 };

export function isPaused(session: SessionRecord): boolean {
  return (
    session.phase !== "idle" &&
    session.intervalCompleted !== true &&
    session.phaseEndsAt == null &&
    session.pausedRemainingSeconds != null
  );
}

/** The length of a phase in whole seconds, 1 to 86,400. */
export function phaseDurationSeconds(settings: Record<string, unknown>, kind: string): number {
  const study = kind === "study";
  const seconds = settings[study ? "studyDurationSeconds" : "breakDurationSeconds"];
  const minutes = settings[study ? "studyMinutes" : "breakMinutes"];
  let length: number;
  if (isFiniteNumber(seconds)) length = seconds;
  else if (isFiniteNumber(minutes)) length = minutes * 60;
  else length = study ? fallbackPhaseSeconds.study : fallbackPhaseSeconds.break;
  return Math.min(maxPhaseSeconds, Math.max(1, Math.floor(length)));
}

/** Whole seconds left in the phase; never more than at the last credited instant. */
export function remainingSeconds(session: SessionRecord, now: number = Date.now()): number {
  if (isPaused(session)) return Math.max(0, secondsOf(session.pausedRemainingSeconds));
  const end = session.phaseEndsAt;
  if (!isFiniteNumber(end) || end === 0) return 0;
  const checkpoint = session.lastCheckpointAt;
  const reference =
    isFiniteNumber(checkpoint) && checkpoint !== 0 ? Math.max(now, checkpoint) : now;
  return Math.max(0, Math.ceil((end - reference) / 1000));
}
