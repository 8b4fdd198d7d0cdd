import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { interfaceLanguageStorageKey } from "../config";
import { detectInterfaceLanguage } from "../document";
import type { Language } from "../document/types";
import { englishTexts } from "../i18n/englishTexts";

/** Figures and names put into a text's `{name}` places. */
export type TextValues = Readonly<Record<string, string | number>>;
export type Translate = (text: string, values?: TextValues) => string;

export interface I18nValue {
  language: Language;
  setLanguage: (language: Language) => void;
  t: Translate;
}

/**
 * A Japanese source text in the given language, its `{name}` places filled from `values`; texts
 * without an entry stay as written.
 */
export function translate(language: Language, key: string, values?: TextValues): string {
  const text = language === "en" && Object.hasOwn(englishTexts, key) ? englishTexts[key] : key;
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (place, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : place,
  );
}

export const I18nContext = createContext<I18nValue | null>(null);

export function I18nProvider({ children }: { children?: ReactNode }) {
  const [language, setLanguage] = useState<Language>(detectInterfaceLanguage);

  useEffect(() => {
    try {
      window.localStorage.setItem(interfaceLanguageStorageKey, language);
    } catch {
      // A refused write only means the next load detects the language again.
    }
    document.documentElement.lang = language;
  }, [language]);

  const value = useMemo<I18nValue>(
    () => ({ language, setLanguage, t: (text, values) => translate(language, text, values) }),
    [language],
  );
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  const value = useContext(I18nContext);
  if (!value) throw new Error("useI18n must be used inside I18nProvider");
  return value;
}
