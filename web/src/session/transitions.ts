import { normalizeCompletionSound } from "../document/normalizers";
import {
  isPaused,
  phaseDurationSeconds,
  remainingSeconds,
  secondsOf,
} from "../document/sessionTime";
import type { PauseReason, Phase, SessionRecord, StateDocument } from "../document/types";
import { checkpointSession } from "./engine";

/**
 * A session change of one action: it gets the session already credited up to `t`,
 * the document it belongs to and `t`, and returns the next session.
 */
export type SessionChange = (
  session: SessionRecord,
  document: StateDocument,
  t: number,
) => SessionRecord;

/** Takes the latest shown document and returns the next one (or the same one for no change). */
export type DocumentUpdater = (document: StateDocument) => StateDocument;
export type UpdateDocument = (updater: DocumentUpdater) => void;

/** The store's memory of the phase end this window last saw with time left. */
export interface LastRunningEnd {
  current: number | null;
}

function isRunning(session: SessionRecord): boolean {
  return (
    session.phase !== "idle" && session.intervalCompleted !== true && session.phaseEndsAt != null
  );
}

function startPhase(
  session: SessionRecord,
  document: StateDocument,
  phase: Exclude<Phase, "idle">,
  t: number,
): SessionRecord {
  const length = phaseDurationSeconds(document.settings, phase);
  return {
    ...session,
    sessionSeconds: phase === "study" && session.phase === "idle" ? 0 : session.sessionSeconds,
    phase,
    tracking: phase === "study",
    intervalCompleted: false,
    phaseStartedAt: t,
    phaseEndsAt: t + 1000 * length,
    pausedRemainingSeconds: null,
    pauseReason: null,
    lastCheckpointAt: t,
  };
}

function pauseRunning(session: SessionRecord, reason: PauseReason, t: number): SessionRecord {
  if (!isRunning(session)) return session;
  return {
    ...session,
    tracking: false,
    intervalCompleted: false,
    phaseEndsAt: null,
    pausedRemainingSeconds: remainingSeconds(session, t),
    pauseReason: reason,
    lastCheckpointAt: t,
  };
}

function resumePaused(session: SessionRecord, t: number): SessionRecord {
  return {
    ...session,
    tracking: session.phase === "study",
    intervalCompleted: false,
    phaseEndsAt: t + 1000 * Math.max(0, secondsOf(session.pausedRemainingSeconds)),
    pausedRemainingSeconds: null,
    pauseReason: null,
    lastCheckpointAt: t,
  };
}

export const startStudy: SessionChange = (session, document, t) =>
  startPhase(session, document, "study", t);

export const startBreak: SessionChange = (session, document, t) =>
  startPhase(session, document, "break", t);

export const togglePause: SessionChange = (session, _document, t) =>
  isPaused(session) ? resumePaused(session, t) : pauseRunning(session, "manual", t);

export const pause =
  (reason: PauseReason = "manual"): SessionChange =>
  (session, _document, t) =>
    pauseRunning(session, reason, t);

export const resumeVoicePause: SessionChange = (session, _document, t) =>
  isPaused(session) && session.pauseReason === "voice" ? resumePaused(session, t) : session;

export const finish: SessionChange = (session, _document, t) => ({
  ...session,
  phase: "idle",
  tracking: false,
  intervalCompleted: false,
  phaseStartedAt: null,
  phaseEndsAt: null,
  pausedRemainingSeconds: null,
  pauseReason: null,
  lastCheckpointAt: t,
});

/** Credits the session up to `t`, applies `change` and returns a new document. */
export function applySessionChange(
  document: StateDocument,
  change: SessionChange,
  t: number = Date.now(),
): StateDocument {
  const credited = checkpointSession(document.session, t);
  return { ...document, session: change(credited, document, t) };
}

/**
 * Off-stream study: adds `seconds`, or takes back at most what was added by hand today.
 * Returns the document itself when the amount comes to zero.
 */
export function addStudyTime(
  document: StateDocument,
  seconds: number,
  now: number = Date.now(),
): StateDocument {
  const working = checkpointSession(document.session, now);
  const amount = Number.isFinite(seconds) ? Math.trunc(seconds) : 0;
  const available = Math.max(0, secondsOf(working.offstreamTodaySeconds));
  const change = amount >= 0 ? amount : -Math.min(available, -amount);
  if (change === 0) return document;
  const day = working.dayKey as string;
  const daily = working.dailySeconds ?? {};
  return {
    ...document,
    session: {
      ...working,
      todaySeconds: Math.max(0, secondsOf(working.todaySeconds) + change),
      offstreamTodaySeconds: Math.max(0, available + change),
      totalSeconds: Math.max(0, secondsOf(working.totalSeconds) + change),
      dailySeconds: { ...daily, [day]: Math.max(0, secondsOf(daily[day]) + change) },
    },
  };
}

export type PlaySound = (endedPhase: string, sound?: string) => void;

/**
 * Ends or cycles a running phase whose time is up, at the clock value `now`. The sound plays
 * only for an end this window saw coming (`lastRunningEnd`).
 */
export function completePhase(
  shown: StateDocument | null | undefined,
  now: number,
  lastRunningEnd: LastRunningEnd,
  update: UpdateDocument,
  play: PlaySound,
): void {
  if (!shown) return;
  const session = shown.session;
  const end = session.phaseEndsAt;
  const left = remainingSeconds(session, now);
  if (end != null && left > 0) lastRunningEnd.current = end;
  if (end == null || left !== 0 || session.phase === "idle") return;

  if (
    shown.settings.completionSoundEnabled !== false &&
    lastRunningEnd.current === end &&
    (session.phase === "study" || session.phase === "break")
  ) {
    play(session.phase, normalizeCompletionSound(shown.settings.completionSound));
  }
  lastRunningEnd.current = null;

  update((latest) => {
    const current = latest.session;
    if (
      current.phase === "idle" ||
      current.phaseEndsAt !== end ||
      remainingSeconds(current, now) > 0
    )
      return latest;
    const credited = checkpointSession(current, now);
    if (latest.settings.autoCycleEnabled === false) {
      return {
        ...latest,
        session: {
          ...credited,
          tracking: false,
          intervalCompleted: true,
          phaseEndsAt: null,
          pausedRemainingSeconds: null,
          pauseReason: null,
          lastCheckpointAt: now,
        },
      };
    }
    const next = credited.phase === "study" ? "break" : "study";
    return { ...latest, session: startPhase(credited, latest, next, now) };
  });
}

/** Writes the credited study time once 15 s or more have passed since the last credit. */
export function saveCheckpoint(
  shown: StateDocument | null | undefined,
  now: number,
  update: UpdateDocument,
): void {
  if (!shown) return;
  const session = shown.session;
  if (session.phase !== "study" || session.tracking !== true) return;
  if (now - secondsOf(session.lastCheckpointAt) < 15_000) return;
  update((latest) => {
    const credited = checkpointSession(latest.session, now);
    // A study held at its end has nothing more to credit, tick after tick.
    return credited === latest.session ? latest : { ...latest, session: credited };
  });
}
