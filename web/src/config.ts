// The page's fixed settings: what it keeps in browser storage, where the host is, and the limits
// that several modules share.

// Browser-storage keys, one per browser. The names predate the product's name and must not change:
// a renamed key would forget every streamer's choices.
export const fallbackStateStorageKey = "marrowquint:fallback-state";
export const interfaceLanguageStorageKey = "marrowquint-interface-language";
export const themeStorageKey = "marrowquint-app-theme";
export const guidedTourStorageKey = "marrowquint-guided-tour-v3";
export const editorPreviewStorageKey = "marrowquint-editor-preview";

// The host listens on this address alone; host/src holds the same one for the server side.
export const hostOrigin = "http://127.0.0.1:47831";
export const overlayUrl = `${hostOrigin}/overlay`;

// The host's routes, relative to the page's own origin.
export const hostApi = {
  state: "/api/state",
  events: "/api/events",
  copyObsUrl: "/api/copy-obs-url",
  copyObsSize: "/api/copy-obs-size",
} as const;

export const secondsPerDay = 86_400;
export const millisecondsPerDay = secondsPerDay * 1000;
/** A phase lasts 1 second to a day. */
export const maxPhaseSeconds = secondsPerDay;

/** Text limits in UTF-16 code units. */
export const messageMaxLength = 60;
export const noteMaxLength = 80;
export const customItemNameMaxLength = 32;
export const customItemUnitMaxLength = 8;

/** How long copy and entry feedback stays shown in the control window. */
export const copyFeedbackMilliseconds = 1800;
