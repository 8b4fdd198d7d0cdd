// Widget choices the board's recommended size is checked on, shared by the sizing unit tests and
// the measurements in chromium.
import type { WidgetId } from "../document/types";

export const defaultWidgetSet: WidgetId[] = [
  "state",
  "timer",
  "message",
  "offstream",
  "note",
  "session",
  "today",
  "streaks",
];
export const allTwelveWidgets: WidgetId[] = [
  ...defaultWidgetSet,
  "metric4",
  "metric5",
  "metric6",
  "metric7",
];

export const defaultSetWithout = (id: WidgetId) => defaultWidgetSet.filter((w) => w !== id);

/**
 * [case, visible widgets, custom items, horizontal height, vertical height]. A vertical board
 * gives the off-stream time and every custom item a line of its own.
 */
export const boardSizeCases: [string, WidgetId[], number, number, number][] = [
  ["default set, one item", defaultWidgetSet, 1, 212, 452],
  ["default set, no item", defaultWidgetSet, 0, 212, 424],
  ["default set, five items", defaultWidgetSet, 5, 252, 556],
  ["default set, twelve items", defaultWidgetSet, 12, 312, 736],
  ["default set without offstream, four items", defaultSetWithout("offstream"), 4, 232, 504],
  ["default set without message", defaultSetWithout("message"), 1, 176, 360],
  ["all twelve, one item", allTwelveWidgets, 1, 228, 564],
  ["state, timer, session, today", ["state", "timer", "session", "today"], 1, 92, 216],
  ["timer only", ["timer"], 1, 84, 92],
  ["none", [], 1, 84, 84],
];
