import { languageOf } from "../document/localize";
import { isFiniteNumber } from "../document/normalizers";
import { isPaused, secondsOf } from "../document/sessionTime";
import type { DisplayPhase, Language, SessionRecord } from "../document/types";
import { localDayKey } from "./calendar";
import { finishedLabels, statusLabels } from "./labels";

export { isPaused, phaseDurationSeconds, remainingSeconds } from "../document/sessionTime";

export function displayPhase(session: SessionRecord): DisplayPhase {
  return isPaused(session) ? "paused" : session.phase;
}

export function statusText(session: SessionRecord, language: Language | string): string {
  const labels = statusLabels[languageOf(language)];
  if (session.intervalCompleted === true) {
    const finished = finishedLabels[languageOf(language)];
    return session.phase === "study" ? finished.study : finished.break;
  }
  if (isPaused(session)) return session.phase === "study" ? labels.study : labels.break;
  if (session.phase === "study") return labels.study;
  if (session.phase === "break") return labels.break;
  return labels.idle;
}

/**
 * Applies the day rollover and credits tracked study up to `now` in whole seconds, never past the
 * phase's end. Returns the record itself when nothing changes.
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
  // An end that no control window handled in time (none was open, or the machine slept) must not
  // turn the hours after it into study.
  const end = record.phaseEndsAt;
  const until = isFiniteNumber(end) && end > 0 ? Math.min(now, end) : now;
  const credited = Math.max(0, Math.floor((until - last) / 1000));
  if (credited === 0) return record;
  const creditedUntil = last + 1000 * credited;
  // Study that ended on an earlier day belongs to that day, not to the day the end was handled;
  // its last credited millisecond tells the day, so an end at midnight stays with the evening.
  const day = until < now ? localDayKey(creditedUntil - 1) : today;
  const daily = record.dailySeconds ?? {};
  return {
    ...record,
    lastCheckpointAt: creditedUntil,
    sessionSeconds: secondsOf(record.sessionSeconds) + credited,
    todaySeconds: secondsOf(record.todaySeconds) + (day === today ? credited : 0),
    totalSeconds: secondsOf(record.totalSeconds) + credited,
    dailySeconds: { ...daily, [day]: secondsOf(daily[day]) + credited },
  };
}
