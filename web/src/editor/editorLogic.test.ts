import { describe, expect, it } from "vitest";
import type { MetricKind, SessionRecord } from "../document/types";
import { checkpointSession, displayPhase, remainingSeconds } from "../session";
import {
  isWidgetVisible,
  previewSessionForState,
  slotOfKind,
  withWidgetVisible,
} from "./editorLogic";
import { messageTemplates } from "./editorTables";
import { documentWith } from "../testing/sessionDocuments";

const now = new Date(2026, 6, 15, 12, 0, 0).getTime();

describe("preview session of a chosen phase", () => {
  const state = documentWith(
    { settings: { studyDurationSeconds: 1500, breakDurationSeconds: 300 } },
    now,
  );
  const live: SessionRecord = {
    ...checkpointSession(state.session, now),
    phase: "break",
    phaseStartedAt: now - 60_000,
    phaseEndsAt: now + 240_000,
    sessionSeconds: 777,
    todaySeconds: 888,
    pauseReason: "voice",
  };

  it.each([
    // phase, shown phase, seconds left, tracking
    ["study", "study", 1500, true],
    ["paused", "paused", 1500, false],
    ["break", "break", 300, false],
    ["idle", "idle", 0, false],
    ["anything else", "idle", 0, false],
  ])("%s", (phase, shown, left, tracking) => {
    const preview = previewSessionForState(live, phase, now, state.settings);
    expect(displayPhase(preview)).toBe(shown);
    expect(remainingSeconds(preview, now)).toBe(left);
    expect(preview.tracking).toBe(tracking);
    expect(preview.intervalCompleted).toBe(false);
    expect(preview.lastCheckpointAt).toBe(now);
    // The figures stay those of the live session.
    expect(preview).toMatchObject({ sessionSeconds: 777, todaySeconds: 888, pauseReason: "voice" });
    expect(preview.dayKey).toBe(live.dayKey);
  });

  it("stands still: a later render starts again from its own clock", () => {
    const later = now + 10_000;
    const preview = previewSessionForState(live, "study", later, state.settings);
    expect(remainingSeconds(preview, later)).toBe(1500);
  });
});

describe("metric rows stand for the slot that holds the kind", () => {
  it.each<[string, Record<string, MetricKind> | undefined, MetricKind, string]>([
    ["default: session", undefined, "session", "session"],
    ["default: week", undefined, "week", "metric4"],
    ["default: total", undefined, "total", "metric7"],
    ["default: streaks", undefined, "streaks", "streaks"],
    ["swapped: session on metric7", { session: "total", metric7: "session" }, "session", "metric7"],
    ["swapped: total on session", { session: "total", metric7: "session" }, "total", "session"],
  ])("%s", (_name, kinds, kind, slot) => {
    const state = documentWith({ settings: kinds ? { metricKinds: { ...kinds } } : {} }, now);
    expect(slotOfKind(state.settings.metricKinds, kind)).toBe(slot);
  });
});

describe("widget visibility", () => {
  it("flips only the named entry and keeps unknown members", () => {
    const state = documentWith({}, now);
    state.settings.widgets = state.settings.widgets.map((w) =>
      w.id === "note" ? { ...w, extra: "kept" } : w,
    );
    const before = structuredClone(state);
    const next = withWidgetVisible(state, "note", false);
    expect(state).toEqual(before);
    expect(next.settings.widgets.find((w) => w.id === "note")).toEqual({
      id: "note",
      visible: false,
      extra: "kept",
    });
    const others = (d: typeof state) => d.settings.widgets.filter((w) => w.id !== "note");
    expect(others(next)).toEqual(others(state));
  });

  it("adds no entry for an id the list lacks, and reads a missing one as visible", () => {
    const state = documentWith({}, now);
    state.settings.widgets = state.settings.widgets.filter((w) => w.id !== "offstream");
    const next = withWidgetVisible(state, "offstream", false);
    expect(next.settings.widgets).toEqual(state.settings.widgets);
    expect(isWidgetVisible(next, "offstream")).toBe(true);
  });
});

describe("message templates", () => {
  it("offer the viewer language's default message first", () => {
    const defaults = documentWith({}, now).settings.messages;
    for (const phase of ["study", "paused", "break", "idle"] as const) {
      expect(messageTemplates.ja[phase][0]).toBe(defaults[phase]);
      expect(messageTemplates.en[phase][0]).not.toBe(messageTemplates.ja[phase][0]);
      expect(messageTemplates.en[phase][1].length).toBeLessThanOrEqual(60);
    }
  });
});
