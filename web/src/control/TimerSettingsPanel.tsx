import type { CompletionSound, Settings } from "../document/types";
import { phaseDurationSeconds } from "../session";
import type { PatchSettings, SetIntervalDuration } from "../store/edits";
import type { StoreActions } from "../store/storeEngine";
import { Button, Select, useI18n } from "../ui";
import { DisclosureIcon, SpeakerIcon } from "../ui/icons";
import { DurationInput } from "./DurationInput";
import "./timerSettingsPanel.css";

export interface TimerSettingsPanelProps {
  settings: Settings;
  actions: StoreActions;
  patchSettings: PatchSettings;
  setIntervalDuration: SetIntervalDuration;
}

/** The phase lengths, automatic cycling and the completion sound. */
export function TimerSettingsPanel({
  settings,
  actions,
  patchSettings,
  setIntervalDuration,
}: TimerSettingsPanelProps) {
  const { t } = useI18n();
  const soundEnabled = settings.completionSoundEnabled !== false;
  const completionSound: CompletionSound = settings.completionSound ?? "chime";

  function handleSoundToggle(enabled: boolean) {
    // The audio must be unlocked inside the click itself, or the next completion stays silent.
    if (enabled) actions.prepareCompletionSound();
    patchSettings({ completionSoundEnabled: enabled });
  }

  return (
    <details className="timer-settings-panel" data-tour="timer-settings">
      <summary>
        <strong>{t("タイマー設定")}</strong>
        <DisclosureIcon />
      </summary>
      <div className="timer-settings-content">
        <div className="timer-setting-group timer-duration-group">
          <div className="timer-interval-options">
            <DurationInput
              label={t("学習")}
              seconds={phaseDurationSeconds(settings, "study")}
              onChange={(seconds) => setIntervalDuration("study", seconds)}
            />
            <DurationInput
              label={t("休憩")}
              seconds={phaseDurationSeconds(settings, "break")}
              onChange={(seconds) => setIntervalDuration("break", seconds)}
            />
          </div>
        </div>
        <div className="timer-setting-group timer-end-group">
          <label className="timer-setting-row">
            <span className="timer-setting-text">
              <strong>{t("次のタイマーを自動で開始")}</strong>
              <small>{t("学習後は休憩、休憩後は学習を始めます")}</small>
            </span>
            <input
              type="checkbox"
              checked={settings.autoCycleEnabled !== false}
              onChange={(event) => patchSettings({ autoCycleEnabled: event.target.checked })}
            />
          </label>
          <div className="timer-setting-row timer-sound-setting">
            <label className="timer-sound-option">
              <span className="timer-setting-text">
                <strong>{t("音で知らせる")}</strong>
                <small>{t("タイマーが終わった時に鳴ります")}</small>
              </span>
              <input
                type="checkbox"
                checked={soundEnabled}
                onChange={(event) => handleSoundToggle(event.target.checked)}
              />
            </label>
            <div className="timer-sound-controls">
              <Select
                selectSize="sm"
                aria-label={t("終了音")}
                value={completionSound}
                disabled={!soundEnabled}
                onChange={(event) =>
                  patchSettings({ completionSound: event.target.value as CompletionSound })
                }
              >
                <option value="chime">{t("チャイム")}</option>
                <option value="bell">{t("デジタルベル")}</option>
                <option value="beep">{t("連続ビープ")}</option>
              </Select>
              <Button
                size="sm"
                className="sound-preview-button"
                aria-label={t("選択した終了音を確認")}
                title={t("選択した音を確認")}
                disabled={!soundEnabled}
                onClick={() => actions.previewCompletionSound(completionSound)}
              >
                <SpeakerIcon />
                <span>{t("音を確認")}</span>
              </Button>
            </div>
          </div>
        </div>
      </div>
    </details>
  );
}
