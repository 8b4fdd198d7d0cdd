import type { SessionRecord } from "../document/types";
import {
  formatClock,
  formatHoursMinutes,
  isPaused,
  periodTotals,
  remainingSeconds,
  statusLabels,
  statusText,
} from "../session";
import type { StoreActions } from "../store/storeEngine";
import { Button, IconButton, joinClassNames, useI18n } from "../ui";
import { PauseGlyph, PlayGlyph } from "../ui/icons";
import "./sessionPanel.css";

export interface SessionPanelProps {
  session: SessionRecord;
  now: number;
  actions: StoreActions;
}

/** The phase and its clock, the buttons that change it, and the study time so far. */
export function SessionPanel({ session, now, actions }: SessionPanelProps) {
  const { language, t } = useI18n();
  const labels = statusLabels[language];
  const completed = session.intervalCompleted === true;
  const paused = isPaused(session);
  const inStudy = session.phase === "study" && !completed;
  const inBreak = session.phase === "break" && !completed;
  const studyRunning = inStudy && !paused;
  const breakRunning = inBreak && !paused;
  const totals = periodTotals(session, now);
  const clockSeconds = session.phase === "idle" || completed ? 0 : remainingSeconds(session, now);

  return (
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
  );
}
