import type {
  BoardFont,
  CompletionSound,
  CustomItem,
  Language,
  Messages,
  MetricKind,
  MetricKinds,
  MetricSlotId,
  WidgetId,
} from "./types";

/** Colour of labels and secondary figures on the current default board. */
export const defaultSecondaryTextColor = "#a3a3a3";

/** The current default look of the board (dark preset, reset button, appearance migration). */
export const defaultBoardAppearance = {
  background: "#000000",
  backgroundOpacity: 0.78,
  textColor: "#ffffff",
  textOpacity: 1,
  secondaryTextColor: defaultSecondaryTextColor,
  secondaryTextOpacity: 1,
  secondaryTextDefaultVersion: 4,
  boardAppearanceDefaultVersion: 3,
} as const;

/** Version markers that every normalised document carries. */
export const secondaryTextDefaultVersion = 4;
export const boardAppearanceDefaultVersion = 3;
export const defaultStreakVersion = 2;

export const metricSlotIds: readonly MetricSlotId[] = [
  "session",
  "today",
  "streaks",
  "metric4",
  "metric5",
  "metric6",
  "metric7",
];

export const metricKindOrder: readonly MetricKind[] = [
  "session",
  "today",
  "week",
  "month",
  "year",
  "total",
  "streaks",
];

export const widgetOrder: readonly WidgetId[] = [
  "state",
  "timer",
  "message",
  "offstream",
  "note",
  ...metricSlotIds,
];

/** Widgets that a new widget list starts with hidden. */
export const hiddenByDefaultWidgetIds: readonly WidgetId[] = [
  "metric4",
  "metric5",
  "metric6",
  "metric7",
];

export const boardFonts: readonly BoardFont[] = ["sans", "system", "modern"];

export const completionSounds: readonly CompletionSound[] = ["chime", "bell", "beep"];

export const defaultMetricKinds: Readonly<MetricKinds> = {
  session: "session",
  today: "today",
  streaks: "streaks",
  metric4: "week",
  metric5: "month",
  metric6: "year",
  metric7: "total",
};

export const defaultMessages: Readonly<Record<Language, Readonly<Messages>>> = {
  ja: {
    study: "集中しています。コメントは休憩中に読みます。",
    paused: "少し会話しています。学習タイマーは一時停止中です。",
    break: "休憩中です。コメントを読んでいます。",
    idle: "まもなく学習を始めます。",
  },
  en: {
    study: "Focusing now. I will read chat during the break.",
    paused: "Chatting briefly. The study timer is paused.",
    break: "On a break and reading chat.",
    idle: "Study will begin shortly.",
  },
};

/**
 * The default custom item's name and count unit in each language. The document stores the
 * Japanese ones; the English are shown while they stand untouched. The unit is also the one a
 * count item without a unit of its own is shown with.
 */
export const defaultCustomItemTexts: Readonly<Record<Language, { name: string; unit: string }>> = {
  ja: { name: "筋トレ", unit: "回" },
  en: { name: "Workout", unit: "times" },
};

/** The custom item of a new document (`visible` comes from the item it replaces, if any). */
export const defaultCustomItem: Readonly<CustomItem> = {
  id: "workout",
  name: defaultCustomItemTexts.ja.name,
  kind: "count",
  count: 0,
  unit: defaultCustomItemTexts.ja.unit,
  visible: true,
};
