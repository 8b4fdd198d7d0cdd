// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { interfaceLanguageStorageKey } from "../config";
import { I18nProvider, translate, useI18n, type I18nValue } from "./i18n";

function stubBrowserLanguage(tag: string) {
  vi.spyOn(window.navigator, "languages", "get").mockReturnValue([tag]);
  vi.spyOn(window.navigator, "language", "get").mockReturnValue(tag);
}

beforeEach(() => window.localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("translate", () => {
  it.each([
    ["en", "設定", "Settings"],
    ["en", "文字", " characters"],
    ["en", "AA未満", "Below AA"],
    // Texts without an entry are shown as written.
    ["en", "AAA", "AAA"],
    ["en", "AA", "AA"],
    ["en", "未登録の文", "未登録の文"],
    // Keys that only exist on every object must not leak through as translations.
    ["en", "constructor", "constructor"],
    ["en", "toString", "toString"],
    // In Japanese the source text always stands, even with an entry.
    ["ja", "設定", "設定"],
    ["ja", "AAA", "AAA"],
  ] as const)("(%s, %s) gives %j", (language, key, shown) => {
    expect(translate(language, key)).toBe(shown);
  });

  it.each([
    // Each language puts the values where its own text has them.
    ["en", "{name}を削除", { name: "Reading" }, "Delete Reading"],
    ["ja", "{name}を削除", { name: "読書" }, "読書を削除"],
    ["en", "{total}件中{shown}件目", { total: 5, shown: 2 }, "Step 2 of 5"],
    ["ja", "{total}件中{shown}件目", { total: 5, shown: 2 }, "5件中2件目"],
    // A value is put in as it is, never read as a place of its own; a place without a value stays.
    ["en", "{name}を削除", { name: "{name}" }, "Delete {name}"],
    ["ja", "{name}を削除", {}, "{name}を削除"],
  ] as const)("(%s, %s) with %j gives %j", (language, key, values, shown) => {
    expect(translate(language, key, values)).toBe(shown);
  });
});

function Probe({ seen }: { seen: (value: I18nValue) => void }) {
  const value = useI18n();
  seen(value);
  return <span className="probe">{value.t("閉じる")}</span>;
}

describe("I18nProvider", () => {
  it.each([
    // stored, browser language, start language
    ["fr", "ja-JP", "ja"],
    [null, "ja", "ja"],
    [null, "en-US", "en"],
    ["en", "ja-JP", "en"],
    ["ja", "de-DE", "ja"],
  ])("stored %s on a %s browser starts in %s and stores it", (stored, browser, start) => {
    if (stored) window.localStorage.setItem(interfaceLanguageStorageKey, stored);
    stubBrowserLanguage(browser);
    let value: I18nValue | undefined;
    render(
      <I18nProvider>
        <Probe seen={(v) => (value = v)} />
      </I18nProvider>,
    );
    expect(value!.language).toBe(start);
    expect(window.localStorage.getItem(interfaceLanguageStorageKey)).toBe(start);
    expect(document.documentElement.lang).toBe(start);
  });

  it("switches every consumer at once and writes the new language through", () => {
    stubBrowserLanguage("ja-JP");
    let value: I18nValue | undefined;
    const view = render(
      <I18nProvider>
        <Probe seen={(v) => (value = v)} />
      </I18nProvider>,
    );
    expect(view.container.textContent).toBe("閉じる");
    const first = value!;
    act(() => first.setLanguage("en"));
    expect(view.container.textContent).toBe("Close");
    expect(value!.language).toBe("en");
    expect(window.localStorage.getItem(interfaceLanguageStorageKey)).toBe("en");
    expect(document.documentElement.lang).toBe("en");
    // The old value's `t` stays bound to the language it was made for.
    expect(first.t("閉じる")).toBe("閉じる");
  });

  it("keeps the same value while the language stays", () => {
    stubBrowserLanguage("ja-JP");
    const seen: I18nValue[] = [];
    const tree = (
      <I18nProvider>
        <Probe seen={(v) => seen.push(v)} />
      </I18nProvider>
    );
    const view = render(tree);
    view.rerender(
      <I18nProvider>
        <Probe seen={(v) => seen.push(v)} />
      </I18nProvider>,
    );
    expect(seen.length).toBeGreaterThan(1);
    expect(new Set(seen).size).toBe(1);
  });

  it("refuses a consumer outside a provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe seen={() => {}} />)).toThrow(
      "useI18n must be used inside I18nProvider",
    );
  });
});
