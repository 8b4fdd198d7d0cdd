import { metricSlotIds, normalizeMetricKinds } from "../document";
import type {
  DisplayPhase,
  MetricKind,
  MetricSlotId,
  SessionRecord,
  Settings,
  StateDocument,
  WidgetId,
} from "../document/types";
import { phaseDurationSeconds } from "../session";

/**
 * A session that shows the board as it looks in the given phase, at its full length.
 * Counters and the day stay those of the live session.
 */
export function previewSessionForState(
  session: SessionRecord,
  phase: DisplayPhase | string,
  now: number,
  settings: Settings,
): SessionRecord {
  const study = phaseDurationSeconds(settings, "study");
  const breakLength = phaseDurationSeconds(settings, "break");
  const common = { intervalCompleted: false, lastCheckpointAt: now };
  switch (phase) {
    case "study":
      return {
        ...session,
        ...common,
        phase: "study",
        tracking: true,
        phaseStartedAt: now,
        phaseEndsAt: now + study * 1000,
        pausedRemainingSeconds: null,
      };
    case "paused":
      return {
        ...session,
        ...common,
        phase: "study",
        tracking: false,
        phaseStartedAt: now,
        phaseEndsAt: null,
        pausedRemainingSeconds: study,
      };
    case "break":
      return {
        ...session,
        ...common,
        phase: "break",
        tracking: false,
        phaseStartedAt: now,
        phaseEndsAt: now + breakLength * 1000,
        pausedRemainingSeconds: null,
      };
    default:
      return {
        ...session,
        ...common,
        phase: "idle",
        tracking: false,
        phaseStartedAt: null,
        phaseEndsAt: null,
        pausedRemainingSeconds: null,
      };
  }
}

/** The slot that holds a kind; every kind stands on exactly one slot. */
export function slotOfKind(metricKinds: unknown, kind: MetricKind): MetricSlotId {
  const kinds = normalizeMetricKinds(metricKinds);
  return metricSlotIds.find((slot) => kinds[slot] === kind) as MetricSlotId;
}

export function isWidgetVisible(state: StateDocument, id: WidgetId): boolean {
  const entry = state.settings.widgets.find((widget) => widget.id === id);
  // Only true shows the widget on the board, so only true reads as shown here.
  return entry ? entry.visible === true : true;
}

/** Sets `visible` of the entry with that id; a list without the id stays as it is. */
export function withWidgetVisible(
  state: StateDocument,
  id: WidgetId,
  visible: boolean,
): StateDocument {
  return {
    ...state,
    settings: {
      ...state.settings,
      widgets: state.settings.widgets.map((widget) =>
        widget.id === id ? { ...widget, visible } : widget,
      ),
    },
  };
}
