// The overlay is the page OBS loads; every other address is the control window. Both tests are
// exact, so "/overlay/" or "view=Overlay" open the control window.
export function isOverlayAddress(pathname: string, search: string): boolean {
  if (pathname === "/overlay") return true;
  return new URLSearchParams(search).get("view") === "overlay";
}

export function detectOverlayView(): boolean {
  if (typeof window === "undefined") return false;
  return isOverlayAddress(window.location.pathname, window.location.search);
}

/** Fixed for the life of the page: changing the view takes a new page load. */
export const isOverlayView: boolean = detectOverlayView();
