import { messageMaxLength, noteMaxLength } from "../config";
import {
  boardAppearanceDefaultVersion,
  defaultBoardAppearance,
  defaultCustomItem,
  defaultSecondaryTextColor,
  defaultStreakVersion,
  hiddenByDefaultWidgetIds,
  secondaryTextDefaultVersion,
  widgetOrder,
} from "./constants";
import {
  clampText,
  clampVoiceSeconds,
  isFiniteNumber,
  isRecord,
  normalizeBoardFont,
  normalizeCompletionSound,
  normalizeMetricKinds,
} from "./normalizers";
import { languageOf } from "./localize";
import { phaseDurationSeconds, remainingSeconds } from "./sessionTime";
import type { Messages, SessionRecord, Settings, StateDocument } from "./types";

/** A copy of the document that the page cannot work with. */
export class DocumentShapeError extends Error {
  constructor(problem: string) {
    super(`unusable state document: ${problem}`);
    this.name = "DocumentShapeError";
  }
}

const messageKeys = ["study", "paused", "break", "idle"] as const;
const markerOf = (value: unknown) => (isFiniteNumber(value) ? value : 1);
const lower = (value: string) => value.toLowerCase();

function hasOldSecondaryLook(color: string, opacity: unknown): boolean {
  const c = lower(color);
  return (
    (c === "#ffffff" && (opacity == null || opacity === 0.62 || opacity === 0.78)) ||
    (c === "#dedede" && opacity === 1)
  );
}

function hasOldBoardLook(settings: Record<string, unknown>, color: string, opacity: unknown) {
  const c = lower(color);
  const p = opacity ?? 1;
  const background = settings.background as string;
  const caseA =
    settings.backgroundOpacity === 0.9 && c === "#ffffff" && [0.62, 0.78, 1].includes(p as number);
  const caseB =
    settings.backgroundOpacity === 0.62 && (c === "#dedede" || c === "#a3a3a3") && p === 1;
  return (
    lower(background) === "#000000" &&
    lower(settings.textColor as string) === "#ffffff" &&
    (settings.textOpacity ?? 1) === 1 &&
    (caseA || caseB)
  );
}

function isFormerDefaultItem(item: Record<string, unknown>): boolean {
  return (
    item.id === "smoke-free" &&
    item.name === "禁煙" &&
    (item.kind == null || item.kind === "days") &&
    item.startedOn === "2026-07-13"
  );
}

/**
 * Completes, clamps and migrates one arriving copy of the state document. Returns a new
 * document and leaves the input alone; throws `DocumentShapeError` for copies no view can use.
 */
export function normalizeDocument(document: unknown, now: number = Date.now()): StateDocument {
  if (!isRecord(document)) throw new DocumentShapeError("not an object");
  const session = document.session;
  const settings = document.settings;
  if (!isRecord(session)) throw new DocumentShapeError("no session");
  if (!isRecord(settings)) throw new DocumentShapeError("no settings");

  const arrivingMessages = settings.messages;
  if (!isRecord(arrivingMessages)) throw new DocumentShapeError("no messages");
  for (const key of messageKeys) {
    if (typeof arrivingMessages[key] !== "string")
      throw new DocumentShapeError(`message ${key} is not text`);
  }
  if (settings.note != null && typeof settings.note !== "string")
    throw new DocumentShapeError("note is not text");
  if (!Array.isArray(settings.widgets)) throw new DocumentShapeError("widgets is not a list");
  const migrateItems = markerOf(settings.defaultStreakVersion) < defaultStreakVersion;
  if (migrateItems && !Array.isArray(settings.streaks))
    throw new DocumentShapeError("streaks is not a list");
  if (typeof settings.background !== "string")
    throw new DocumentShapeError("background is not a colour");
  const secondaryColor = settings.secondaryTextColor ?? settings.textColor;
  if (typeof secondaryColor !== "string")
    throw new DocumentShapeError("secondary text colour is not a colour");
  if (lower(settings.background) === "#000000" && typeof settings.textColor !== "string")
    throw new DocumentShapeError("text colour is not a colour");

  // Both looks are judged on the copy as it arrived.
  const secondaryOpacity = settings.secondaryTextOpacity;
  const migrateSecondary =
    markerOf(settings.secondaryTextDefaultVersion) < secondaryTextDefaultVersion &&
    hasOldSecondaryLook(secondaryColor, secondaryOpacity);
  const migrateBoard =
    markerOf(settings.boardAppearanceDefaultVersion) < boardAppearanceDefaultVersion &&
    hasOldBoardLook(settings, secondaryColor, secondaryOpacity);

  const studyLength = phaseDurationSeconds(settings, "study");
  const breakLength = phaseDurationSeconds(settings, "break");

  const messages = {} as Messages;
  for (const key of messageKeys) {
    messages[key] = clampText(arrivingMessages[key] as string, messageMaxLength);
  }

  // Entries that are not objects cannot be shown or edited; they are dropped.
  const widgets = settings.widgets.filter(isRecord);
  const present = new Set(widgets.map((entry) => entry.id));
  for (const id of widgetOrder) {
    if (!present.has(id)) widgets.push({ id, visible: !hiddenByDefaultWidgetIds.includes(id) });
  }

  const arrivingItems = Array.isArray(settings.streaks) ? settings.streaks.filter(isRecord) : [];
  const streaks = migrateItems
    ? arrivingItems.map((item) =>
        isFormerDefaultItem(item) ? { ...defaultCustomItem, visible: item.visible } : item,
      )
    : arrivingItems;

  const nextSettings: Record<string, unknown> = {
    ...settings,
    studyDurationSeconds: studyLength,
    breakDurationSeconds: breakLength,
    studyMinutes: Math.max(1, Math.ceil(studyLength / 60)),
    breakMinutes: Math.max(1, Math.ceil(breakLength / 60)),
    autoCycleEnabled: settings.autoCycleEnabled ?? true,
    completionSoundEnabled: settings.completionSoundEnabled ?? true,
    completionSound: normalizeCompletionSound(settings.completionSound),
    autoPauseVoiceEnabled: settings.autoPauseVoiceEnabled ?? false,
    autoPauseVoiceSeconds: clampVoiceSeconds(settings.autoPauseVoiceSeconds, 2),
    speechLanguage: languageOf(settings.speechLanguage),
    // The board and the editor only have Japanese and English texts.
    language: languageOf(settings.language),
    boardFont: normalizeBoardFont(settings.boardFont),
    note: clampText((settings.note as string | null | undefined) ?? "", noteMaxLength),
    showMetricSeconds: settings.showMetricSeconds ?? false,
    metricKinds: normalizeMetricKinds(settings.metricKinds),
    messages,
    secondaryTextColor: migrateSecondary ? defaultSecondaryTextColor : secondaryColor,
    secondaryTextOpacity: migrateSecondary ? 1 : (secondaryOpacity ?? 1),
    secondaryTextDefaultVersion,
    backgroundOpacity: migrateBoard
      ? defaultBoardAppearance.backgroundOpacity
      : settings.backgroundOpacity,
    boardAppearanceDefaultVersion,
    defaultStreakVersion,
    widgets,
    streaks,
  };

  let nextSession: Record<string, unknown> = {
    ...session,
    intervalCompleted: session.intervalCompleted ?? false,
    pauseReason: session.pausedRemainingSeconds == null ? null : (session.pauseReason ?? "manual"),
  };
  // Older pages paused a study by only switching tracking off.
  if (
    nextSession.phase === "study" &&
    nextSession.tracking !== true &&
    nextSession.phaseEndsAt != null &&
    nextSession.pausedRemainingSeconds == null
  ) {
    nextSession = {
      ...nextSession,
      phaseEndsAt: null,
      pausedRemainingSeconds: remainingSeconds(nextSession as SessionRecord, now),
      pauseReason: "manual",
    };
  }

  const updatedAt = document.updatedAt ?? 0;
  return {
    ...document,
    updatedAt,
    settingsUpdatedAt: document.settingsUpdatedAt ?? updatedAt,
    sessionUpdatedAt: document.sessionUpdatedAt ?? updatedAt,
    session: nextSession as SessionRecord,
    settings: nextSettings as Settings,
  } as StateDocument;
}
