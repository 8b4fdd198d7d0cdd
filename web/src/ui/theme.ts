import { themeStorageKey } from "../config";

export type UiTheme = "light" | "dark";

/** The theme a control window starts with: the stored choice, else the system preference. */
export function readStoredTheme(): UiTheme {
  let stored: string | null = null;
  try {
    stored = window.localStorage.getItem(themeStorageKey);
  } catch {
    stored = null;
  }
  if (stored) return stored === "dark" ? "dark" : "light";
  const prefersDark =
    typeof window.matchMedia === "function" &&
    window.matchMedia("(prefers-color-scheme: dark)").matches;
  return prefersDark ? "dark" : "light";
}

/** Shows the theme on the root element and keeps it for the next start. */
export function writeTheme(theme: UiTheme): void {
  document.documentElement.setAttribute("data-theme", theme);
  try {
    window.localStorage.setItem(themeStorageKey, theme);
  } catch {
    // The theme still applies to this page; only the next start forgets it.
  }
}
