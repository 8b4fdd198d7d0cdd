import { defaultMessages } from "../document";
import type { BoardFont, DisplayPhase, Language, Messages } from "../document/types";

export type EditorTab = "widget" | "message" | "appearance";

/** Labels are Japanese source texts, shown through `t`. */
export const editorTabs: readonly { id: EditorTab; label: string }[] = [
  { id: "widget", label: "表示内容" },
  { id: "message", label: "メッセージ" },
  { id: "appearance", label: "レイアウト" },
];

export const editorWideLayoutQuery = "(min-width: 1120px)";

export type MainWidgetId = "state" | "timer" | "message";

export const widgetLabels: Readonly<Record<Language, Readonly<Record<MainWidgetId, string>>>> = {
  ja: { state: "状態", timer: "残り時間", message: "メッセージ" },
  en: { state: "Status", timer: "Time left", message: "Message" },
};

export const stateNames: Readonly<Record<Language, Readonly<Record<DisplayPhase, string>>>> = {
  ja: { study: "学習中", paused: "停止中", break: "休憩中", idle: "待機中" },
  en: { study: "Studying", paused: "Paused", break: "On break", idle: "Ready" },
};

export const previewedStateOrder: readonly DisplayPhase[] = ["study", "paused", "break", "idle"];

const templatesOf = (language: Language, alternatives: Messages) =>
  Object.fromEntries(
    previewedStateOrder.map((phase) => [
      phase,
      [defaultMessages[language][phase], alternatives[phase]],
    ]),
  ) as unknown as Readonly<Record<DisplayPhase, readonly [string, string]>>;

// The first template of each phase is always that language's default message.
export const messageTemplates: Readonly<
  Record<Language, Readonly<Record<DisplayPhase, readonly [string, string]>>>
> = {
  ja: templatesOf("ja", {
    study: "ただいま学習中です。応援コメントありがとうございます。",
    paused: "一時停止中です。まもなく学習へ戻ります。",
    break: "休憩中です。次の学習開始までお待ちください。",
    idle: "配信準備中です。少々お待ちください。",
  }),
  en: templatesOf("en", {
    study: "Study in progress. Thanks for cheering me on!",
    paused: "Paused for a moment. Study will resume soon.",
    break: "Taking a break. The next study session starts soon.",
    idle: "Getting ready to stream. Please wait a moment.",
  }),
};

export const boardFontOptions: readonly { id: BoardFont; label: string }[] = [
  { id: "sans", label: "デフォルト" },
  { id: "system", label: "端末標準" },
  { id: "modern", label: "モダン" },
];
