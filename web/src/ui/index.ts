export * from "./controls";
export * from "./i18n";
export { readStoredTheme, writeTheme, type UiTheme } from "./theme";
export { keepWheelOffNumberFields } from "./numberFieldWheel";
