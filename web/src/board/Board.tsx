import type { CSSProperties, ReactNode } from "react";
import {
  defaultCountUnit,
  languageOf,
  metricKindOrder,
  normalizeBoardFont,
  normalizeMetricKinds,
  streakDisplayName,
  streakDisplayUnit,
  widgetOrder,
} from "../document";
import type {
  CustomItem,
  Language,
  MetricKind,
  SessionRecord,
  StateDocument,
  WidgetId,
} from "../document/types";
import {
  displayPhase,
  figureWithUnit,
  formatClock,
  isPaused,
  metricLabels,
  periodTotals,
  remainingSeconds,
  stateNames,
  statusLabels,
  statusText,
  streakDayCount,
} from "../session";
import { translate } from "../ui/i18n";
import { hexToRgba } from "./colors";
import "./board.css";

export interface BoardProps {
  state: StateDocument;
  session: SessionRecord;
  now: number;
}

// An integer grouped in thousands ("1,234,567"), as the number rules of both viewer languages
// write it. Written out rather than through Intl: the first Intl formatter of a page loads locale
// data, which would hold up the overlay's first paint, and formatting runs on every tick.
function groupThousands(value: number): string {
  const digits = value < 1e21 ? String(value) : BigInt(value).toString();
  return digits.replace(/\B(?=(\d{3})+$)/g, ",");
}

function lengthClass(hours: number): string {
  if (hours >= 10_000) return "is-very-long";
  if (hours >= 100) return "is-long";
  return "";
}

function MetricTime({ seconds, withSeconds }: { seconds: number; withSeconds: boolean }) {
  const total = Math.max(0, Number.isFinite(seconds) ? seconds : 0);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = Math.floor(total) % 60;
  const hoursMinutes = `${groupThousands(hours)}:${String(minutes).padStart(2, "0")}`;
  const length = lengthClass(hours);
  if (!withSeconds) return <strong className={length || undefined}>{hoursMinutes}</strong>;
  return (
    <span className={length ? `board-metric-time ${length}` : "board-metric-time"}>
      <strong>{hoursMinutes}</strong>
      <small>:{String(rest).padStart(2, "0")}</small>
    </span>
  );
}

function customItemValue(item: CustomItem, language: Language): string {
  if (item.kind === "count") {
    const raw = typeof item.count === "number" && Number.isFinite(item.count) ? item.count : 0;
    const count = groupThousands(Math.max(0, Math.floor(raw)));
    const unit = streakDisplayUnit(item, language) || defaultCountUnit(language);
    return figureWithUnit[language](count, unit);
  }
  const days = streakDayCount(item.startedOn ?? "", item.dayMode, item.includedWeekdays);
  if (days < 0) return statusLabels[language].beforeStart;
  return figureWithUnit[language](days, statusLabels[language].days);
}

function Widget({ id, children }: { id: WidgetId; children: ReactNode }) {
  return (
    <article className={`board-widget widget-${id}`} data-widget={id}>
      <span className="widget-content">{children}</span>
    </article>
  );
}

export function Board({ state, session, now }: BoardProps) {
  const { settings } = state;
  const rawLanguage = settings.language;
  const language: Language = languageOf(rawLanguage);
  const phase = displayPhase(session);
  const paused = isPaused(session);
  const remaining = remainingSeconds(session, now);
  const message = settings.messages[phase] ?? "";
  const note = typeof settings.note === "string" ? settings.note.trim() : "";
  const offstreamSeconds = session.offstreamTodaySeconds ?? 0;
  const items = settings.streaks.filter((item) => item.visible === true);
  const kinds = normalizeMetricKinds(settings.metricKinds);
  const totals = periodTotals(session, now);
  const withSeconds = settings.showMetricSeconds === true;

  const kindOf = (id: WidgetId): MetricKind | undefined =>
    id in kinds ? kinds[id as keyof typeof kinds] : undefined;

  // A duplicated entry would render the same widget twice; the first visible one counts.
  const shownIds = new Set<WidgetId>();
  for (const entry of settings.widgets) {
    if (entry.visible !== true || !widgetOrder.includes(entry.id)) continue;
    if (entry.id === "note" && note === "") continue;
    if (entry.id === "offstream" && !(offstreamSeconds > 0)) continue;
    if (kindOf(entry.id) === "streaks" && items.length === 0) continue;
    shownIds.add(entry.id);
  }
  const shown = widgetOrder.filter((id) => shownIds.has(id));

  const mainIds = shown.filter((id) => id === "state" || id === "timer" || id === "message");
  const slotIds = shown
    .filter((id) => kindOf(id) !== undefined)
    .sort((a, b) => metricKindOrder.indexOf(kindOf(a)!) - metricKindOrder.indexOf(kindOf(b)!));
  const metricIds = slotIds.filter((id) => kindOf(id) !== "streaks");
  const supplementIds: WidgetId[] = [
    ...shown.filter((id) => id === "offstream"),
    ...slotIds.filter((id) => kindOf(id) === "streaks"),
  ];
  const noteShown = shown.includes("note");
  const auxiliaryRows = (supplementIds.length > 0 ? 1 : 0) + (noteShown ? 1 : 0);

  const font = normalizeBoardFont(settings.boardFont);
  const opacity = settings.backgroundOpacity;
  const classes = [
    "board",
    `board-${settings.layout}`,
    `board-lang-${rawLanguage}`,
    `board-font-${font}`,
  ];
  if (opacity > 0 && opacity < 1) classes.push("board-translucent");
  for (const id of ["state", "timer", "message"] as const) {
    if (!mainIds.includes(id)) classes.push(`board-no-${id}`);
  }
  if (auxiliaryRows > 0) {
    classes.push("board-has-auxiliary-row", `board-auxiliary-rows-${auxiliaryRows}`);
  }

  const style = {
    "--board-bg": hexToRgba(settings.background, settings.backgroundOpacity),
    "--board-text": hexToRgba(settings.textColor, settings.textOpacity ?? 1),
    "--board-subtext": hexToRgba(
      settings.secondaryTextColor ?? settings.textColor,
      settings.secondaryTextOpacity ?? 1,
    ),
  } as CSSProperties;

  const renderWidget = (id: WidgetId): ReactNode => {
    switch (id) {
      case "state":
        return (
          <strong className="board-state">
            <span>{paused ? stateNames[language].paused : statusText(session, language)}</span>
          </strong>
        );
      case "timer": {
        const clock = formatClock(remaining);
        const cut = clock.lastIndexOf(":");
        return (
          <span className="board-timer-wrap">
            <strong className={remaining >= 3600 ? "board-timer is-long" : "board-timer"}>
              <span>{clock.slice(0, cut)}</span>
              <span>{clock.slice(cut)}</span>
            </strong>
          </span>
        );
      }
      case "message":
        return <span className="board-message">{message}</span>;
      case "offstream":
        return (
          <span className="board-offstream">
            <span>{translate(language, "配信外学習")}</span>
            <MetricTime seconds={offstreamSeconds} withSeconds={withSeconds} />
          </span>
        );
      case "note":
        return <span className="board-note">{note}</span>;
      default: {
        const kind = kindOf(id)!;
        if (kind === "streaks") {
          return (
            <span className="board-streak-list">
              {items.map((item, index) => (
                <span className="board-metric board-streak" key={index}>
                  <span>{streakDisplayName(item, language) || metricLabels[language].streaks}</span>
                  <strong>{customItemValue(item, language)}</strong>
                </span>
              ))}
            </span>
          );
        }
        return (
          <span className={withSeconds ? "board-metric with-seconds" : "board-metric"}>
            <span>{metricLabels[language][kind]}</span>
            <MetricTime
              seconds={totals[kind as Exclude<MetricKind, "streaks">]}
              withSeconds={withSeconds}
            />
          </span>
        );
      }
    }
  };

  const widgets = (ids: WidgetId[]) =>
    ids.map((id) => (
      <Widget id={id} key={id}>
        {renderWidget(id)}
      </Widget>
    ));

  return (
    <div
      className={classes.join(" ")}
      style={style}
      aria-label={translate(language, "視聴者向け表示")}
    >
      {mainIds.length > 0 && <div className="board-row board-main-row">{widgets(mainIds)}</div>}
      {metricIds.length > 0 && (
        <div className="board-row board-metrics-row">{widgets(metricIds)}</div>
      )}
      {auxiliaryRows > 0 && (
        <div className="board-auxiliary-rows">
          {supplementIds.length > 0 && (
            <div className="board-row board-note-row board-supplement-row">
              {widgets(supplementIds)}
            </div>
          )}
          {noteShown && (
            <div className="board-row board-note-row board-note-row-note">{widgets(["note"])}</div>
          )}
        </div>
      )}
    </div>
  );
}
