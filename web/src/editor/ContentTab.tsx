import { widgetOrder } from "../document";
import type { Language, MetricKind, StateDocument, WidgetId } from "../document/types";
import { metricLabels } from "../session";
import type { PatchSettings, PatchState } from "../store/edits";
import { Select, useI18n } from "../ui";
import { slotOfKind, withWidgetVisible } from "./editorLogic";
import { mainWidgetIds, shownMetricKinds, widgetLabels, type MainWidgetId } from "./editorTables";
import { StreakEditor } from "./StreakEditor";
import { VisibilityToggle } from "./VisibilityToggle";
import { WidgetToggle } from "./WidgetToggle";
import "./contentTab.css";

export interface EditorTabProps {
  state: StateDocument;
  patchSettings: PatchSettings;
  patchState: PatchState;
}

/** The Content tab: which widgets and figures the board shows, custom items and board language. */
export function ContentTab({ state, patchSettings, patchState }: EditorTabProps) {
  const { language, t } = useI18n();
  const { settings } = state;
  const setWidgetVisible = (id: WidgetId, visible: boolean) =>
    patchState((document) => withWidgetVisible(document, id, visible));
  const slotForKind = (kind: MetricKind) => slotOfKind(settings.metricKinds, kind);

  return (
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
                    visible={entry.visible === true}
                    onToggle={() => setWidgetVisible(entry.id, entry.visible !== true)}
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
                <WidgetToggle
                  state={state}
                  patchState={patchState}
                  id={slotForKind(kind)}
                  label={label}
                />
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
          <WidgetToggle
            state={state}
            patchState={patchState}
            id={"offstream"}
            label={t("配信外の学習")}
          />
        </div>
      </section>

      <section className="settings-section custom-items-section">
        <div className="settings-section-heading settings-section-heading-with-action">
          <strong>{t("カスタム項目")}</strong>
          <WidgetToggle
            state={state}
            patchState={patchState}
            id={slotForKind("streaks")}
            label={t("カスタム項目")}
          />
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
}
