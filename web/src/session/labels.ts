import type { DisplayPhase, Language, MetricKind, Phase } from "../document/types";

export interface StatusLabelTable {
  idle: string;
  study: string;
  break: string;
  remaining: string;
  session: string;
  total: string;
  days: string;
  beforeStart: string;
}

export const statusLabels: Readonly<Record<Language, Readonly<StatusLabelTable>>> = {
  ja: {
    idle: "待機中",
    study: "学習中",
    break: "休憩中",
    remaining: "残り時間",
    session: "開始後",
    total: "累計",
    days: "日",
    beforeStart: "開始前",
  },
  en: {
    idle: "Ready",
    study: "Studying",
    break: "On break",
    remaining: "Time left",
    session: "Since start",
    total: "Total",
    days: "days",
    beforeStart: "Starts soon",
  },
};

/** Names of the four display phases: the editor's state names and the board's pause mark. */
export const stateNames: Readonly<Record<Language, Readonly<Record<DisplayPhase, string>>>> = {
  ja: {
    study: statusLabels.ja.study,
    paused: "停止中",
    break: statusLabels.ja.break,
    idle: statusLabels.ja.idle,
  },
  en: {
    study: statusLabels.en.study,
    paused: "Paused",
    break: statusLabels.en.break,
    idle: statusLabels.en.idle,
  },
};

/** The status of a study or break that ran out with automatic cycling off. */
export const finishedLabels: Readonly<
  Record<Language, Readonly<Record<Exclude<Phase, "idle">, string>>>
> = {
  ja: { study: "学習終了", break: "休憩終了" },
  en: { study: "Study finished", break: "Break finished" },
};

export const metricLabels: Readonly<Record<Language, Readonly<Record<MetricKind, string>>>> = {
  ja: {
    session: "開始後",
    today: "今日",
    week: "今週",
    month: "今月",
    year: "今年",
    total: "累計",
    streaks: "カスタム項目",
  },
  en: {
    session: "Since start",
    today: "Today",
    week: "This week",
    month: "This month",
    year: "This year",
    total: "Total",
    streaks: "Streak",
  },
};

/** The words of a length in hours and minutes: "1時間30分", "1h 30m". */
export const hoursMinutesWords: Readonly<Record<Language, { hours: string; minutes: string }>> = {
  ja: { hours: "時間", minutes: "分" },
  en: { hours: "h ", minutes: "m" },
};

/** A figure and its unit as each language writes them: "12回" and "3日", "12 times" and "3 days". */
export const figureWithUnit: Readonly<
  Record<Language, (figure: string | number, unit: string) => string>
> = {
  ja: (figure, unit) => `${figure}${unit}`,
  en: (figure, unit) => `${figure} ${unit}`,
};
