import { afterEach, describe, expect, it, vi } from "vitest";
import { interfaceLanguageStorageKey } from "../config";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { defaultMessages } from "./constants";
import { detectInterfaceLanguage, isPristineDocument, localizePristineDocument } from "./localize";

describe("localizePristineDocument", () => {
  it("switches an untouched document to English and keeps its stamp", () => {
    const doc = hostDefaultDocument();
    const result = localizePristineDocument(doc, "en");
    expect(result.settings.language).toBe("en");
    expect(result.settings.speechLanguage).toBe("en");
    expect(result.settings.messages).toEqual(defaultMessages.en);
    expect(result.updatedAt).toBe(0);
    expect(doc).toEqual(hostDefaultDocument());
    expect(localizePristineDocument(result, "en")).toBe(result);
  });

  it("returns a Japanese UI's document as it is", () => {
    const doc = hostDefaultDocument();
    expect(localizePristineDocument(doc, "ja")).toBe(doc);
  });

  it.each([
    ["a stamp above 0", (d: Record<string, any>) => (d.updatedAt = 1)], // eslint-disable-line @typescript-eslint/no-explicit-any
    ["an edited message", (d) => (d.settings.messages.break = "Back soon")],
    ["a message with one more space", (d) => (d.settings.messages.idle += " ")],
    ["credited study", (d) => (d.session.totalSeconds = 1)],
    ["a missing counter", (d) => delete d.session.sessionSeconds],
    ["a running study", (d) => (d.session.phase = "study")],
    ["English viewers", (d) => (d.settings.language = "en")],
    ["no messages", (d) => delete d.settings.messages],
    ["no session", (d) => delete d.session],
  ])("leaves a document with %s unchanged", (_name, change) => {
    const doc = hostDefaultDocument();
    change(doc);
    expect(isPristineDocument(doc)).toBe(false);
    expect(localizePristineDocument(doc, "en")).toBe(doc);
  });

  it("ignores off-stream time and the daily map", () => {
    const doc = hostDefaultDocument();
    doc.session.offstreamTodaySeconds = 60;
    doc.session.dailySeconds = { "2026-07-01": 60 };
    doc.updatedAt = null;
    expect(isPristineDocument(doc)).toBe(true);
  });
});

describe("detectInterfaceLanguage", () => {
  afterEach(() => vi.unstubAllGlobals());

  function browser(stored: string | null, languages: string[], storageFails = false) {
    vi.stubGlobal("window", {
      localStorage: {
        getItem(key: string) {
          if (storageFails) throw new Error("denied");
          return key === interfaceLanguageStorageKey ? stored : null;
        },
      },
      navigator: { languages, language: languages[0] },
    });
  }

  it("is Japanese without a browser window", () => {
    expect(detectInterfaceLanguage()).toBe("ja");
  });

  it.each([
    ["ja", ["en-US"], "ja"],
    ["en", ["ja-JP"], "en"],
    [null, ["ja-JP", "en"], "ja"],
    [null, ["JA"], "ja"],
    [null, ["en-GB", "ja"], "en"],
    [null, ["fr-FR"], "en"],
    ["de", ["ja"], "ja"],
  ])("stored %o with browser languages %o gives %o", (stored, languages, expected) => {
    browser(stored, languages);
    expect(detectInterfaceLanguage()).toBe(expected);
  });

  it("falls back to the browser's language when storage is refused", () => {
    browser("en", ["ja-JP"], true);
    expect(detectInterfaceLanguage()).toBe("ja");
  });
});
