import { metricSlotIds, normalizeMetricKinds } from "../document";
import type { StateDocument, WidgetId } from "../document/types";

export interface BoardSize {
  width: number;
  height: number;
}

// The terms mirror the board's style sheet: row paddings, minimum heights and the clamped
// message and note lines. They size the Browser Source for the fullest content the current
// set-up can show, so the overlay board never gets cut at the bottom.
export function recommendedBoardSize(state: StateDocument): BoardSize {
  const { settings } = state;
  const visible = new Set<WidgetId>(
    settings.widgets.filter((entry) => entry.visible === true).map((entry) => entry.id),
  );
  const kinds = normalizeMetricKinds(settings.metricKinds);
  const shownSlots = metricSlotIds.filter((slot) => visible.has(slot));
  const metrics = shownSlots.filter((slot) => kinds[slot] !== "streaks").length;
  const items = shownSlots.some((slot) => kinds[slot] === "streaks")
    ? settings.streaks.filter((item) => item.visible === true).length
    : 0;
  const offstream = visible.has("offstream");
  const supplementEntries = (offstream ? 1 : 0) + items;

  let width: number;
  let sum = 2;
  if (settings.layout === "vertical") {
    width = 320;
    if (visible.has("state")) sum += 48;
    if (visible.has("timer")) sum += 90;
    if (visible.has("message")) sum += 92;
    if (metrics > 0) sum += 28 + 18 * metrics + 10 * (metrics - 1);
    // Vertical custom items take their natural width, so a long name or figure fills a line:
    // only a line for the off-stream time and one per item hold the row whatever they read.
    if (supplementEntries > 0) sum += 20 + 18 * supplementEntries + 8 * (supplementEntries - 1);
    if (visible.has("note")) sum += 80;
  } else {
    width = 600;
    if (visible.has("message")) sum += 92;
    else if (visible.has("state") || visible.has("timer")) sum += 56;
    if (metrics > 0) sum += 34 + 15 * (Math.ceil(metrics / 3) - 1);
    if (supplementEntries > 0) {
      const perLine = offstream ? 2 : 3;
      const lines = Math.max(1, Math.ceil(items / perLine));
      sum += 28 + 20 * (lines - 1);
    }
    if (visible.has("note")) sum += 56;
  }
  return { width, height: Math.ceil(Math.max(84, sum) / 4) * 4 };
}
