import type { Language, MetricKind } from "../document/types";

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
