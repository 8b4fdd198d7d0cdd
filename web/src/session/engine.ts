import type { DisplayPhase, Language, SessionRecord } from "../document/types";
import { localDayKey, secondsOf } from "./calendar";
import { statusLabels } from "./labels";

export const maxPhaseSeconds = 86_400;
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

export function displayPhase(session: SessionRecord): DisplayPhase {
  return isPaused(session) ? "paused" : session.phase;
}

const isFiniteNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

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

export function statusText(session: SessionRecord, language: Language | string): string {
  const labels = language === "en" ? statusLabels.en : statusLabels.ja;
  if (session.intervalCompleted === true) {
    if (language === "en") return session.phase === "study" ? "Study finished" : "Break finished";
    return session.phase === "study" ? "学習終了" : "休憩終了";
  }
  if (isPaused(session)) return session.phase === "study" ? labels.study : labels.break;
  if (session.phase === "study") return labels.study;
  if (session.phase === "break") return labels.break;
  return labels.idle;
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

/**
 * Applies the day rollover and credits tracked study up to `now` in whole seconds.
 * Returns the record itself when nothing changes.
 */
export function checkpointSession(session: SessionRecord, now: number = Date.now()): SessionRecord {
  const today = localDayKey(now);
  const storedDay = session.dayKey ? session.dayKey : today;
  const rollover = storedDay !== today;
  let record = session;
  if (
    rollover ||
    session.dailySeconds == null ||
    session.offstreamTodaySeconds == null ||
    !session.dayKey
  ) {
    const total = secondsOf(session.totalSeconds);
    record = {
      ...session,
      dayKey: today,
      todaySeconds: rollover ? 0 : session.todaySeconds,
      offstreamTodaySeconds: rollover ? 0 : (session.offstreamTodaySeconds ?? 0),
      dailySeconds: session.dailySeconds ?? (total > 0 ? { [today]: total } : {}),
    };
  }

  if (record.phase !== "study" || record.tracking !== true) return record;
  const last = secondsOf(record.lastCheckpointAt);
  // A tracked study with no credited instant (a document this page did not write) starts counting
  // now: crediting from the epoch would add decades to every total.
  if (last <= 0) return { ...record, lastCheckpointAt: now };
  const credited = Math.max(0, Math.floor((now - last) / 1000));
  if (credited === 0) return record;
  const daily = record.dailySeconds ?? {};
  return {
    ...record,
    lastCheckpointAt: last + 1000 * credited,
    sessionSeconds: secondsOf(record.sessionSeconds) + credited,
    todaySeconds: secondsOf(record.todaySeconds) + credited,
    totalSeconds: secondsOf(record.totalSeconds) + credited,
    dailySeconds: { ...daily, [today]: secondsOf(daily[today]) + credited },
  };
}
