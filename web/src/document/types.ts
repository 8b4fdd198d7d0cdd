// Shapes of the state document as the page works with it after normalisation.
// Every object keeps members this page does not know (the index signatures), so they
// travel back to the host unchanged.

export type Language = "ja" | "en";
export type Phase = "idle" | "study" | "break";
export type DisplayPhase = Phase | "paused";
export type PauseReason = "manual" | "voice";
export type BoardFont = "sans" | "system" | "modern";
export type CompletionSound = "chime" | "bell" | "beep";
export type BoardLayout = "horizontal" | "vertical";
export type ColorPreset = "dark" | "light" | "custom";
export type CustomItemKind = "days" | "count";
export type DayMode = "all" | "weekdays" | "weekends" | "custom";

export type MetricKind = "session" | "today" | "week" | "month" | "year" | "total" | "streaks";
export type MetricSlotId =
  "session" | "today" | "streaks" | "metric4" | "metric5" | "metric6" | "metric7";
export type WidgetId = "state" | "timer" | "message" | "offstream" | "note" | MetricSlotId;

/** Local calendar date written "YYYY-MM-DD". */
export type DayKey = string;

export interface SessionRecord {
  phase: Phase;
  tracking: boolean;
  intervalCompleted: boolean;
  phaseStartedAt: number | null;
  phaseEndsAt: number | null;
  pausedRemainingSeconds: number | null;
  pauseReason: PauseReason | null;
  lastCheckpointAt: number;
  sessionSeconds: number;
  todaySeconds: number;
  /** May be missing in older copies; `checkpointSession` fills it in. */
  offstreamTodaySeconds?: number | null;
  totalSeconds: number;
  /** Empty until the first written session change; `checkpointSession` fills it in. */
  dayKey?: DayKey;
  /** May be missing in older copies; `checkpointSession` fills it in. */
  dailySeconds?: Record<DayKey, number> | null;
  [member: string]: unknown;
}

export interface Messages {
  study: string;
  paused: string;
  break: string;
  idle: string;
}

export type MetricKinds = Record<MetricSlotId, MetricKind>;

export interface WidgetEntry {
  id: WidgetId;
  visible: boolean;
  [member: string]: unknown;
}

export interface CustomItem {
  id: string;
  name: string;
  /** Absent reads as "days". */
  kind?: CustomItemKind;
  startedOn?: DayKey;
  /** Absent reads as "all". */
  dayMode?: DayMode;
  /** 0 is Sunday; used by the "custom" day mode. */
  includedWeekdays?: number[];
  count?: number;
  unit?: string;
  visible: boolean;
  [member: string]: unknown;
}

export interface Settings {
  studyDurationSeconds: number;
  breakDurationSeconds: number;
  studyMinutes: number;
  breakMinutes: number;
  autoCycleEnabled: boolean;
  completionSoundEnabled: boolean;
  completionSound: CompletionSound;
  autoPauseVoiceEnabled: boolean;
  autoPauseVoiceSeconds: number;
  speechLanguage: Language;
  language: Language;
  layout: BoardLayout;
  boardFont: BoardFont;
  colorPreset: ColorPreset;
  background: string;
  backgroundOpacity: number;
  textColor: string;
  textOpacity?: number;
  secondaryTextColor: string;
  secondaryTextOpacity: number;
  secondaryTextDefaultVersion: number;
  boardAppearanceDefaultVersion: number;
  defaultStreakVersion: number;
  showMetricSeconds: boolean;
  note: string;
  metricKinds: MetricKinds;
  messages: Messages;
  widgets: WidgetEntry[];
  streaks: CustomItem[];
  [member: string]: unknown;
}

export interface StateDocument {
  version: number;
  updatedAt: number;
  settingsUpdatedAt: number;
  sessionUpdatedAt: number;
  session: SessionRecord;
  settings: Settings;
  [member: string]: unknown;
}

/** Figures of `periodTotals`, in seconds. */
export interface PeriodTotals {
  session: number;
  today: number;
  week: number;
  month: number;
  year: number;
  total: number;
}
