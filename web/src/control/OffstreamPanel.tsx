import { useEffect, useRef, useState, type FormEvent } from "react";
import { copyFeedbackMilliseconds } from "../config";
import type { SessionRecord } from "../document/types";
import { formatHoursMinutes } from "../session";
import type { StoreActions } from "../store/storeEngine";
import { Button, useI18n } from "../ui";
import { DisclosureIcon } from "../ui/icons";
import { offstreamSecondsOf } from "./offstream";
import "./offstreamPanel.css";

export interface OffstreamPanelProps {
  session: SessionRecord;
  actions: StoreActions;
}

type OffstreamFeedback = "added" | "subtracted" | null;

/** Study done off stream, added to today's time or taken back from it. */
export function OffstreamPanel({ session, actions }: OffstreamPanelProps) {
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

  const offstreamToday = Math.max(0, Number(session.offstreamTodaySeconds) || 0);
  const offstreamSeconds = offstreamSecondsOf(offstreamHours, offstreamMinutes);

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

  const offstreamSummary =
    offstreamToday > 0
      ? t("本日追加済み {time}", { time: formatHoursMinutes(offstreamToday, language) })
      : t("今日の合計に反映");

  return (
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
  );
}
