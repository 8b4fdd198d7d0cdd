import { messageMaxLength, noteMaxLength } from "../config";
import { languageOf } from "../document";
import type { DisplayPhase } from "../document/types";
import { stateNames } from "../session";
import { SegmentedControl, SegmentedOption, Select, useI18n } from "../ui";
import { ClampedTextArea } from "./ClampedTextArea";
import type { EditorTabProps } from "./ContentTab";
import { messageFieldLabel, messageTemplates, previewedStateOrder } from "./editorTables";
import { WidgetToggle } from "./WidgetToggle";
import "./messagesTab.css";

export interface MessagesTabProps extends EditorTabProps {
  previewedState: DisplayPhase;
  onPreviewState: (phase: DisplayPhase) => void;
}

/** The Messages tab: the viewer message of each display phase, and the note always shown. */
export function MessagesTab({
  state,
  patchSettings,
  patchState,
  previewedState,
  onPreviewState,
}: MessagesTabProps) {
  const { language, t } = useI18n();
  const { settings } = state;
  const message = settings.messages[previewedState as keyof typeof settings.messages] ?? "";
  const note = typeof settings.note === "string" ? settings.note : "";
  const counter = (length: number, limit: number) => `${length}/${limit}${t("文字")}`;

  return (
    <div className="inspector-content compact-inspector-content">
      <div className="settings-section-heading message-section-heading">
        <strong>{t("状態別メッセージ")}</strong>
      </div>
      <SegmentedControl className="message-state-grid" label={t("確認する状態")}>
        {previewedStateOrder.map((phase) => (
          <SegmentedOption
            key={phase}
            selected={previewedState === phase}
            onSelect={() => onPreviewState(phase)}
          >
            <strong>{stateNames[language][phase]}</strong>
          </SegmentedOption>
        ))}
      </SegmentedControl>
      <div className="message-editor-box">
        <ClampedTextArea
          key={previewedState}
          rows={4}
          limit={messageMaxLength}
          aria-label={messageFieldLabel(previewedState, language)}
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
            {messageTemplates[languageOf(settings.language)][previewedState].map((template) => (
              <option key={template} value={template}>
                {template}
              </option>
            ))}
          </Select>
          <small>{counter(message.length, messageMaxLength)}</small>
        </div>
      </div>
      <section className="settings-section persistent-note-section">
        <div className="settings-section-heading settings-section-heading-with-action">
          <div className="settings-section-heading-copy">
            <strong>{t("常時表示する注記")}</strong>
          </div>
          <WidgetToggle
            state={state}
            patchState={patchState}
            id={"note"}
            label={t("常時表示する注記")}
          />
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
}
