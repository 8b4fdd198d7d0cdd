// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { themeStorageKey } from "../config";
import { readStoredTheme, writeTheme } from "./theme";

function stubSystemPreference(dark: boolean | null) {
  if (dark === null) {
    vi.stubGlobal("matchMedia", undefined);
    return;
  }
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: query === "(prefers-color-scheme: dark)" && dark,
  }));
}

beforeEach(() => window.localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe("UI theme start", () => {
  it.each([
    // stored, system prefers dark, start theme
    ["light", true, "light"],
    ["dark", false, "dark"],
    ["", true, "dark"],
    [null, true, "dark"],
    [null, false, "light"],
    [null, null, "light"],
    ["Dark", true, "light"],
    ["sepia", true, "light"],
  ] as const)("stored %j with dark preference %s starts %s", (stored, prefersDark, start) => {
    if (stored !== null) window.localStorage.setItem(themeStorageKey, stored);
    stubSystemPreference(prefersDark);
    expect(readStoredTheme()).toBe(start);
  });

  it("writes the theme to the root element and to storage", () => {
    for (const theme of ["dark", "light"] as const) {
      writeTheme(theme);
      expect(document.documentElement.getAttribute("data-theme")).toBe(theme);
      expect(window.localStorage.getItem(themeStorageKey)).toBe(theme);
    }
  });
});
