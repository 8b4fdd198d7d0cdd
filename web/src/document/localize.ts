import { interfaceLanguageStorageKey } from "../config";
import { defaultMessages } from "./constants";
import { isRecord } from "./normalizers";
import type { Language } from "./types";

/** A stored language marker as one of the two languages: anything but English reads as Japanese. */
export const languageOf = (value: unknown): Language => (value === "en" ? "en" : "ja");

/** Nobody has changed or used this copy yet (judged as it arrived, before normalisation). */
export function isPristineDocument(document: unknown): boolean {
  if (!isRecord(document)) return false;
  const { session, settings } = document;
  if (!isRecord(session) || !isRecord(settings) || !isRecord(settings.messages)) return false;
  const messages = settings.messages;
  const japanese = defaultMessages.ja;
  return (
    (document.updatedAt ?? 0) === 0 &&
    session.phase === "idle" &&
    session.sessionSeconds === 0 &&
    session.todaySeconds === 0 &&
    session.totalSeconds === 0 &&
    settings.language === "ja" &&
    messages.study === japanese.study &&
    messages.paused === japanese.paused &&
    messages.break === japanese.break &&
    messages.idle === japanese.idle
  );
}

/**
 * Switches an untouched copy to the UI language on a first run; every other copy comes back
 * as it is. The stamp is left alone.
 */
export function localizePristineDocument<T>(document: T, language: Language): T {
  if (language !== "en" || !isPristineDocument(document)) return document;
  const source = document as Record<string, unknown>;
  const settings = source.settings as Record<string, unknown>;
  return {
    ...source,
    settings: {
      ...settings,
      language,
      speechLanguage: language,
      messages: { ...defaultMessages[language] },
    },
  } as T;
}

/** The control window's language: the one stored in this browser, else the browser's own. */
export function detectInterfaceLanguage(): Language {
  if (typeof window === "undefined") return "ja";
  try {
    const stored = window.localStorage?.getItem(interfaceLanguageStorageKey);
    if (stored === "ja" || stored === "en") return stored;
  } catch {
    // Storage can be refused; the browser's language decides then.
  }
  const preferred = window.navigator?.languages?.[0] || window.navigator?.language || "";
  return String(preferred).toLowerCase().startsWith("ja") ? "ja" : "en";
}
