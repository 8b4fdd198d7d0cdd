import { useEffect, useRef, useState, type FormEvent } from "react";
import { copyFeedbackMilliseconds } from "../config";
import type { CompletionSound, SessionRecord, StateDocument } from "../document/types";
import {
  formatClock,
  formatHoursMinutes,
  isPaused,
  periodTotals,
  phaseDurationSeconds,
  remainingSeconds,
  statusLabels,
  statusText,
} from "../session";
import type { PatchSettings, SetIntervalDuration } from "../store/edits";
import type { StoreActions } from "../store/storeEngine";
import { Button, IconButton, joinClassNames, Select, useI18n } from "../ui";
import { BoardIcon, DisclosureIcon, PauseGlyph, PlayGlyph, SpeakerIcon } from "../ui/icons";
import { DurationInput } from "./DurationInput";
import { offstreamSecondsOf } from "./offstream";
import "./controlPage.css";

export interface ControlPageProps {
  state: StateDocument;
  session: SessionRecord;
  now: number;
  actions: StoreActions;
  patchSettings: PatchSettings;
  setIntervalDuration: SetIntervalDuration;
  onEditBoard: () => void;
}

type OffstreamFeedback = "added" | "subtracted" | null;

export function ControlPage({
  state,
  session,
  now,
  actions,
  patchSettings,
  setIntervalDuration,
  onEditBoard,
}: ControlPageProps) {
  const { language, t } = useI18n();
  const [offstreamHours, setOffstreamHours] = useState("0");
  const [offstreamMinutes, setOffstreamMinutes] = useState("0");
  const [offstreamFeedback, setOffstreamFeedback] = useState<OffstreamFeedback>(null);
  const feedbackTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const timers = feedbackTimers.current;
    return () => {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    };
  }, []);

  const settings = state.settings;
  const labels = statusLabels[language];
  const completed = session.intervalCompleted === true;
  const paused = isPaused(session);
  const inStudy = session.phase === "study" && !completed;
  const inBreak = session.phase === "break" && !completed;
  const studyRunning = inStudy && !paused;
  const breakRunning = inBreak && !paused;
  const totals = periodTotals(session, now);
  const clockSeconds = session.phase === "idle" || completed ? 0 : remainingSeconds(session, now);
  const offstreamToday = Math.max(0, Number(session.offstreamTodaySeconds) || 0);
  const offstreamSeconds = offstreamSecondsOf(offstreamHours, offstreamMinutes);
  const soundEnabled = settings.completionSoundEnabled !== false;
  const completionSound: CompletionSound = settings.completionSound ?? "chime";

  function applyOffstream(sign: 1 | -1) {
    if (offstreamSeconds === 0) return;
    actions.addStudyTime(offstreamSeconds * sign);
    setOffstreamHours("0");
    setOffstreamMinutes("0");
    setOffstreamFeedback(sign > 0 ? "added" : "subtracted");
    // A newer entry leaves the earlier reset in place, like the other copy feedback.
    const timer = setTimeout(() => {
      feedbackTimers.current.delete(timer);
      setOffstreamFeedback(null);
    }, copyFeedbackMilliseconds);
    feedbackTimers.current.add(timer);
  }

  function handleOffstreamSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    applyOffstream(1);
  }

  function handleSoundToggle(enabled: boolean) {
    // The audio must be unlocked inside the click itself, or the next completion stays silent.
    if (enabled) actions.prepareCompletionSound();
    patchSettings({ completionSoundEnabled: enabled });
  }

  const offstreamSummary =
    offstreamToday > 0
      ? t("本日追加済み {time}", { time: formatHoursMinutes(offstreamToday, language) })
      : t("今日の合計に反映");

  return (
    <main className="page control-page">
      <header className="page-heading control-page-header">
        <div className="control-page-title">
          <h1>{t("学習タイマー")}</h1>
          <p>{t("学習・休憩・一時停止を切り替え、学習時間を記録します")}</p>
        </div>
        <div className="session-page-actions">
          <Button
            variant="surface"
            className="board-edit-button"
            data-tour="board-edit"
            aria-label={t("配信表示を編集")}
            onClick={onEditBoard}
          >
            <BoardIcon />
            <span>{t("配信表示を編集")}</span>
          </Button>
        </div>
      </header>

      <section className="panel session-panel">
        <div className="session-control-column">
          <div className="phase-summary">
            <h1>
              <span>{statusText(session, language)}</span>
              {paused && <small>{t("停止中")}</small>}
            </h1>
          </div>
          <div className="control-clock">
            <strong>{formatClock(clockSeconds)}</strong>
            <span>{labels.remaining}</span>
          </div>
          <div
            className="control-actions"
            role="group"
            data-tour="phase-controls"
            aria-label={t("配信状態と操作")}
          >
            <div className="control-action-primary">
              <div className="phase-switch" role="group" aria-label={t("配信状態")}>
                <Button
                  variant="plain"
                  size="auto"
                  className={joinClassNames("phase-select-button", studyRunning && "active")}
                  disabled={inStudy}
                  aria-pressed={studyRunning}
                  onClick={() => actions.startStudy()}
                >
                  {t("学習")}
                </Button>
                <Button
                  variant="plain"
                  size="auto"
                  className={joinClassNames("phase-select-button", breakRunning && "active")}
                  disabled={session.phase === "idle" || inBreak}
                  aria-pressed={breakRunning}
                  onClick={() => actions.startBreak()}
                >
                  {t("休憩")}
                </Button>
              </div>
              {(inStudy || inBreak) && (
                <IconButton
                  variant="plain"
                  className={joinClassNames("tracking-action-button", paused && "active")}
                  label={paused ? t("再開") : t("一時停止")}
                  aria-pressed={paused}
                  onClick={() => actions.togglePause()}
                >
                  {paused ? <PlayGlyph /> : <PauseGlyph />}
                </IconButton>
              )}
            </div>
            {session.phase !== "idle" && (
              <Button
                variant="surface"
                className="session-finish-button"
                onClick={() => actions.finish()}
              >
                {t("タイマーを終了")}
              </Button>
            )}
          </div>
        </div>
        <div className="session-stats" role="group" aria-label={t("学習時間")}>
          <p className="session-stats-heading">{t("学習時間")}</p>
          <div className="session-stat-row">
            <strong>{formatHoursMinutes(totals.session, language)}</strong>
            <span>{labels.session}</span>
          </div>
          <div className="session-stat-row">
            <strong>{formatHoursMinutes(totals.today, language)}</strong>
            <span>{t("今日の合計")}</span>
          </div>
          <div className="session-stat-row">
            <strong>{formatHoursMinutes(totals.total, language)}</strong>
            <span>{labels.total}</span>
          </div>
        </div>
      </section>

      <section className="panel auxiliary-settings-panel" aria-label={t("その他の操作")}>
        <details className="offstream-panel" data-tour="offstream-study">
          <summary>
            <span className="auxiliary-summary-text">
              <strong>{t("配信外の学習時間を追加")}</strong>
              <small>{offstreamSummary}</small>
            </span>
            <DisclosureIcon />
          </summary>
          <form className="offstream-form" onSubmit={handleOffstreamSubmit}>
            <label className="offstream-field">
              <input
                type="number"
                min="0"
                step="1"
                inputMode="numeric"
                aria-label={t("配信外学習の時間")}
                value={offstreamHours}
                onChange={(event) => setOffstreamHours(event.target.value)}
                onBlur={(event) => {
                  if (event.currentTarget.value === "") setOffstreamHours("0");
                }}
              />
              <span>{t("時間")}</span>
            </label>
            <label className="offstream-field">
              <input
                type="number"
                min="0"
                max="59"
                step="1"
                inputMode="numeric"
                aria-label={t("配信外学習の分")}
                value={offstreamMinutes}
                onChange={(event) => setOffstreamMinutes(event.target.value)}
                onBlur={(event) => {
                  if (event.currentTarget.value === "") setOffstreamMinutes("0");
                }}
              />
              <span>{t("分")}</span>
            </label>
            <div className="offstream-form-actions">
              <Button size="sm" type="submit" disabled={offstreamSeconds === 0}>
                {offstreamFeedback === "added" ? t("追加済み") : t("追加")}
              </Button>
              <Button
                size="sm"
                disabled={offstreamSeconds === 0 || offstreamToday === 0}
                onClick={() => applyOffstream(-1)}
              >
                {offstreamFeedback === "subtracted" ? t("反映済み") : t("差し引く")}
              </Button>
            </div>
          </form>
        </details>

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
      </section>
    </main>
  );
}
