import { defaultMessages, metricKindOrder } from "../document";
import type { BoardFont, DisplayPhase, Language, Messages, MetricKind } from "../document/types";
import { stateNames } from "../session";
import { translate } from "../ui";

export type EditorTab = "widget" | "message" | "appearance";

/** Labels are Japanese source texts, shown through `t`. */
export const editorTabs: readonly { id: EditorTab; label: string }[] = [
  { id: "widget", label: "表示内容" },
  { id: "message", label: "メッセージ" },
  { id: "appearance", label: "レイアウト" },
];

export const editorWideLayoutQuery = "(min-width: 1120px)";

export type MainWidgetId = "state" | "timer" | "message";
export const mainWidgetIds: readonly MainWidgetId[] = ["state", "timer", "message"];

/** The figures the Content tab lists; the custom items have their own section. */
export const shownMetricKinds: readonly MetricKind[] = metricKindOrder.filter(
  (kind) => kind !== "streaks",
);

export const widgetLabels: Readonly<Record<Language, Readonly<Record<MainWidgetId, string>>>> = {
  ja: { state: "状態", timer: "残り時間", message: "メッセージ" },
  en: { state: "Status", timer: "Time left", message: "Message" },
};

export const previewedStateOrder: readonly DisplayPhase[] = ["study", "paused", "break", "idle"];

/** The preview caption while the Messages tab shows the board in `phase`. */
export function previewCaptionOf(phase: DisplayPhase, language: Language): string {
  return translate(language, "{name}の表示を確認中（プレビューのみ）", {
    name: stateNames[language][phase],
  });
}

/** The accessible name of the message field of `phase`. */
export function messageFieldLabel(phase: DisplayPhase, language: Language): string {
  return translate(language, "{name}の表示文", { name: stateNames[language][phase] });
}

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
