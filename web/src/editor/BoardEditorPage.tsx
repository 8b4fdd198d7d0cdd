import {
  useEffect,
  useState,
  useSyncExternalStore,
  type CSSProperties,
  type ReactNode,
  type TextareaHTMLAttributes,
} from "react";
import { messageMaxLength, noteMaxLength, editorPreviewStorageKey } from "../config";
import { clampText, metricKindOrder, normalizeBoardFont, widgetOrder } from "../document";
import type {
  DisplayPhase,
  Language,
  MetricKind,
  SessionRecord,
  StateDocument,
  WidgetId,
} from "../document/types";
import { displayPhase, metricLabels } from "../session";
import type { PatchSettings, PatchState } from "../store/edits";
import { Button, SegmentedControl, SegmentedOption, Select, joinClassNames, useI18n } from "../ui";
import { ColorSettings } from "./ColorSettings";
import {
  isWidgetVisible,
  previewSessionForState,
  slotOfKind,
  withWidgetVisible,
} from "./editorLogic";
import {
  boardFontOptions,
  editorTabs,
  editorWideLayoutQuery,
  messageTemplates,
  previewedStateOrder,
  stateNames,
  widgetLabels,
  type EditorTab,
  type MainWidgetId,
} from "./editorTables";
import { StreakEditor } from "./StreakEditor";
import { EyeIcon, VisibilityToggle } from "./VisibilityToggle";
import "./boardEditor.css";

export interface BoardEditorPageProps {
  state: StateDocument;
  session: SessionRecord;
  now: number;
  patchSettings: PatchSettings;
  patchState: PatchState;
  /** The recommended board height for the current settings: the preview reserves it. */
  previewHeight: number;
  /** The board as the overlay shows it, over the given session; the app supplies it. */
  renderBoard: (session: SessionRecord) => ReactNode;
  tourActive?: boolean;
}

function readPreviewOpen(): boolean {
  try {
    return window.localStorage.getItem(editorPreviewStorageKey) === "open";
  } catch {
    return false;
  }
}

function subscribeWideLayout(onChange: () => void): () => void {
  if (typeof window.matchMedia !== "function") return () => {};
  const query = window.matchMedia(editorWideLayoutQuery);
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}

const readWideLayout = () =>
  typeof window.matchMedia === "function" && window.matchMedia(editorWideLayoutQuery).matches;

interface ClampedTextAreaProps extends Omit<
  TextareaHTMLAttributes<HTMLTextAreaElement>,
  "value" | "onChange"
> {
  stored: string;
  limit: number;
  onStore: (text: string) => void;
}

// The store keeps the text tidied (blanks collapsed and trimmed). While the streamer types, the
// field keeps the raw text so a blank typed between two words is not swallowed; it shows the
// stored text again once focus leaves or the stored text changes from elsewhere.
function ClampedTextArea({ stored, limit, onStore, onBlur, ...rest }: ClampedTextAreaProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const shown = draft !== null && clampText(draft, limit) === stored ? draft : stored;
  return (
    <textarea
      {...rest}
      maxLength={limit}
      value={shown}
      onChange={(event) => {
        setDraft(event.target.value);
        onStore(clampText(event.target.value, limit));
      }}
      onBlur={(event) => {
        setDraft(null);
        onBlur?.(event);
      }}
    />
  );
}

const mainWidgetIds: readonly MainWidgetId[] = ["state", "timer", "message"];
const shownMetricKinds = metricKindOrder.filter((kind) => kind !== "streaks");

function stateName(phase: DisplayPhase, language: Language): string {
  return stateNames[language][phase];
}

export function BoardEditorPage({
  state,
  session,
  now,
  patchSettings,
  patchState,
  previewHeight,
  renderBoard,
  tourActive = false,
}: BoardEditorPageProps) {
  const { language, t } = useI18n();
  const { settings } = state;
  const [activeTab, setActiveTab] = useState<EditorTab>("widget");
  const [previewOpen, setPreviewOpen] = useState(readPreviewOpen);
  const wideLayout = useSyncExternalStore(subscribeWideLayout, readWideLayout, () => false);
  const [previewedState, setPreviewedState] = useState<DisplayPhase>(() => displayPhase(session));

  // The tour opens on the Content tab; later tab changes during the tour are allowed.
  const [tourSeen, setTourSeen] = useState(false);
  if (tourActive !== tourSeen) {
    setTourSeen(tourActive);
    if (tourActive) setActiveTab("widget");
  }

  useEffect(() => {
    try {
      window.localStorage.setItem(editorPreviewStorageKey, previewOpen ? "open" : "closed");
    } catch {
      // Without storage the choice only lasts for this visit.
    }
  }, [previewOpen]);

  const previewShown = wideLayout || previewOpen || tourActive;
  const previewSession =
    activeTab === "message"
      ? previewSessionForState(session, previewedState, now, settings)
      : session;

  const setWidgetVisible = (id: WidgetId, visible: boolean) =>
    patchState((document) => withWidgetVisible(document, id, visible));

  const toggleFor = (id: WidgetId, label: string) => {
    const visible = isWidgetVisible(state, id);
    return (
      <VisibilityToggle
        label={label}
        visible={visible}
        onToggle={() => setWidgetVisible(id, !visible)}
      />
    );
  };

  const slotForKind = (kind: MetricKind) => slotOfKind(settings.metricKinds, kind);

  const previewCaption =
    activeTab === "message"
      ? language === "en"
        ? `Previewing ${stateName(previewedState, "en")} (preview only)`
        : `${stateName(previewedState, "ja")}の表示を確認中（プレビューのみ）`
      : t("OBSに表示される画面");

  const message = settings.messages[previewedState as keyof typeof settings.messages] ?? "";
  const note = typeof settings.note === "string" ? settings.note : "";
  const counter = (length: number, limit: number) => `${length}/${limit}${t("文字")}`;

  const contentTab = (
    <div className="inspector-content widget-inspector-content">
      <section className="settings-section" aria-label={t("メイン表示")}>
        <div className="settings-section-heading">
          <strong>{t("メイン表示")}</strong>
        </div>
        <div className="visibility-list" data-tour="editor-main-display">
          {settings.widgets
            .filter((entry) => (mainWidgetIds as readonly string[]).includes(entry.id))
            .sort((a, b) => widgetOrder.indexOf(a.id) - widgetOrder.indexOf(b.id))
            .map((entry) => {
              const label = widgetLabels[language][entry.id as MainWidgetId];
              return (
                <div key={entry.id}>
                  <span>{label}</span>
                  <VisibilityToggle
                    label={label}
                    visible={entry.visible}
                    onToggle={() => setWidgetVisible(entry.id, !entry.visible)}
                  />
                </div>
              );
            })}
        </div>
      </section>

      <section className="settings-section">
        <div className="settings-section-heading">
          <strong>{t("学習時間")}</strong>
        </div>
        <div className="metric-slot-list">
          {shownMetricKinds.map((kind) => {
            const label = metricLabels[language][kind];
            return (
              <div className="metric-slot-row" key={kind}>
                <span>{label}</span>
                {toggleFor(slotForKind(kind), label)}
              </div>
            );
          })}
        </div>
        <label className="metric-seconds-option">
          <input
            type="checkbox"
            checked={settings.showMetricSeconds === true}
            onChange={(event) => patchSettings({ showMetricSeconds: event.target.checked })}
          />
          <span>
            <strong>{t("秒まで表示")}</strong>
          </span>
        </label>
      </section>

      <section className="settings-section offstream-settings-section">
        <div
          className="settings-section-heading settings-section-heading-with-action"
          data-tour="editor-custom-items"
        >
          <div className="settings-section-heading-copy">
            <strong>{t("配信外の学習")}</strong>
            <span>{t("配信外で追加した今日の学習時間")}</span>
          </div>
          {toggleFor("offstream", t("配信外の学習"))}
        </div>
      </section>

      <section className="settings-section custom-items-section">
        <div className="settings-section-heading settings-section-heading-with-action">
          <strong>{t("カスタム項目")}</strong>
          {toggleFor(slotForKind("streaks"), t("カスタム項目"))}
        </div>
        <StreakEditor state={state} patchState={patchState} />
      </section>

      <section className="settings-section language-settings-section">
        <div className="settings-section-heading">
          <strong>{t("表示言語")}</strong>
        </div>
        <Select
          className="language-select"
          aria-label={t("配信表示の言語")}
          value={settings.language}
          onChange={(event) => patchSettings({ language: event.target.value as Language })}
        >
          <option value="ja">{t("日本語")}</option>
          <option value="en">English</option>
        </Select>
      </section>
    </div>
  );

  const messagesTab = (
    <div className="inspector-content compact-inspector-content">
      <div className="settings-section-heading message-section-heading">
        <strong>{t("状態別メッセージ")}</strong>
      </div>
      <SegmentedControl className="message-state-grid" label={t("確認する状態")}>
        {previewedStateOrder.map((phase) => (
          <SegmentedOption
            key={phase}
            selected={previewedState === phase}
            onSelect={() => setPreviewedState(phase)}
          >
            <strong>{stateName(phase, language)}</strong>
          </SegmentedOption>
        ))}
      </SegmentedControl>
      <div className="message-editor-box">
        <ClampedTextArea
          key={previewedState}
          rows={4}
          limit={messageMaxLength}
          aria-label={
            language === "en"
              ? `${stateName(previewedState, "en")} message`
              : `${stateName(previewedState, "ja")}の表示文`
          }
          stored={message}
          onStore={(text) =>
            patchSettings({ messages: { ...settings.messages, [previewedState]: text } })
          }
        />
        <div className="message-editor-footer">
          <Select
            aria-label={t("定型文から選ぶ")}
            value=""
            onChange={(event) => {
              const template = event.target.value;
              if (template === "") return;
              patchSettings({ messages: { ...settings.messages, [previewedState]: template } });
            }}
          >
            <option value="">{t("定型文から選ぶ…")}</option>
            {messageTemplates[settings.language === "en" ? "en" : "ja"][previewedState].map(
              (template) => (
                <option key={template} value={template}>
                  {template}
                </option>
              ),
            )}
          </Select>
          <small>{counter(message.length, messageMaxLength)}</small>
        </div>
      </div>
      <section className="settings-section persistent-note-section">
        <div className="settings-section-heading settings-section-heading-with-action">
          <div className="settings-section-heading-copy">
            <strong>{t("常時表示する注記")}</strong>
          </div>
          {toggleFor("note", t("常時表示する注記"))}
        </div>
        <ClampedTextArea
          className="persistent-note-input"
          rows={3}
          limit={noteMaxLength}
          aria-label={t("常時表示する注記")}
          placeholder={t("例：資格試験まであと30日")}
          stored={note}
          onStore={(text) => patchSettings({ note: text })}
        />
        <small className="character-count">{counter(note.length, noteMaxLength)}</small>
      </section>
    </div>
  );

  const boardFont = normalizeBoardFont(settings.boardFont);
  const layoutTab = (
    <div className="inspector-content compact-inspector-content appearance-inspector-content">
      <section className="settings-section appearance-layout-section">
        <div className="settings-section-heading">
          <strong>{t("向き")}</strong>
        </div>
        <SegmentedControl className="layout-options" label={t("レイアウト")}>
          <SegmentedOption
            selected={settings.layout === "horizontal"}
            onSelect={() => patchSettings({ layout: "horizontal" })}
          >
            <span aria-hidden="true" className="layout-option-preview horizontal" />
            {t("横長")}
          </SegmentedOption>
          <SegmentedOption
            selected={settings.layout === "vertical"}
            onSelect={() => patchSettings({ layout: "vertical" })}
          >
            <span aria-hidden="true" className="layout-option-preview vertical" />
            {t("縦長")}
          </SegmentedOption>
        </SegmentedControl>
      </section>
      <section className="settings-section appearance-font-section">
        <div className="settings-section-heading">
          <strong>{t("フォント")}</strong>
        </div>
        <SegmentedControl className="font-options" label={t("視聴者表示のフォント")}>
          {boardFontOptions.map((option) => (
            <SegmentedOption
              key={option.id}
              className={`font-option-${option.id}`}
              selected={boardFont === option.id}
              onSelect={() => patchSettings({ boardFont: option.id })}
            >
              <strong>{t(option.label)}</strong>
            </SegmentedOption>
          ))}
        </SegmentedControl>
      </section>
      <section className="settings-section appearance-color-section">
        <div className="settings-section-heading">
          <strong>{t("色と透過")}</strong>
        </div>
        <ColorSettings settings={settings} patchSettings={patchSettings} />
      </section>
    </div>
  );

  const previewLabel = previewOpen ? t("プレビューを閉じる") : t("プレビューを表示");

  return (
    <main className={joinClassNames("page editor-page", !previewShown && "preview-hidden")}>
      <header className="editor-page-header page-heading">
        <div className="editor-title-row">
          <div className="editor-title">
            <h1>{t("配信表示を編集")}</h1>
            <p>{t("視聴者に表示する内容と見た目を調整します")}</p>
          </div>
          {wideLayout ? null : (
            <Button
              variant="surface"
              size="sm"
              className="preview-toggle-button"
              aria-label={previewLabel}
              title={previewLabel}
              aria-pressed={previewOpen}
              onClick={() => setPreviewOpen((open) => !open)}
            >
              <EyeIcon slashed={!previewOpen} />
              {t("プレビュー")}
            </Button>
          )}
        </div>
      </header>

      {previewShown ? (
        <section className="panel editor-preview-panel" data-tour="editor-preview">
          <div className="preview-card-heading">
            <h2>{t("視聴者表示プレビュー")}</h2>
            <span>{previewCaption}</span>
          </div>
          <div
            className={`preview-canvas editor-canvas preview-${settings.layout}`}
            style={{ "--board-preview-height": `${previewHeight}px` } as CSSProperties}
          >
            {renderBoard(previewSession)}
          </div>
        </section>
      ) : null}

      <aside className="panel inspector">
        <SegmentedControl
          className="inspector-tabs"
          label={t("編集する内容")}
          data-tour="editor-tabs"
        >
          {editorTabs.map((tab) => (
            <SegmentedOption
              key={tab.id}
              selected={activeTab === tab.id}
              onSelect={() => setActiveTab(tab.id)}
            >
              {t(tab.label)}
            </SegmentedOption>
          ))}
        </SegmentedControl>
        {activeTab === "widget" ? contentTab : activeTab === "message" ? messagesTab : layoutTab}
      </aside>
    </main>
  );
}
