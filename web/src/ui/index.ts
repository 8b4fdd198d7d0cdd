export * from "./controls";
export * from "./i18n";
export { readStoredTheme, writeTheme, themeStorageKey, type UiTheme } from "./theme";
