import { describe, expect, it } from "vitest";
import type { SessionRecord, StateDocument } from "../document/types";
import {
  addStudyTime,
  checkpointSession,
  finish,
  pause,
  startStudy,
  type SessionChange,
} from "../session";
import { documentWith, local } from "../testing/sessionDocuments";
import {
  keptDocument,
  makeChange,
  rebaseChange,
  rebaseChanges,
  sessionAction,
  type ChangeSpec,
  type OwnChange,
} from "./ownChanges";

const t = local(2026, 7, 15, 10, 0, 0);

function stampedDocument(
  stamp: number,
  changes: { session?: Partial<SessionRecord>; settings?: Record<string, unknown> } = {},
  stamps: { settingsUpdatedAt?: number; sessionUpdatedAt?: number } = {},
): StateDocument {
  return {
    ...documentWith(changes, t),
    updatedAt: stamp,
    settingsUpdatedAt: stamps.settingsUpdatedAt ?? stamp,
    sessionUpdatedAt: stamps.sessionUpdatedAt ?? stamp,
  };
}

const settingsEdit = (madeAt: number, patch: Record<string, unknown>): ChangeSpec => ({
  madeAt,
  kind: "settings",
  transition: false,
  apply: (doc) => ({ ...doc, settings: { ...doc.settings, ...patch } }),
});

const offstream = (madeAt: number, seconds: number): ChangeSpec => ({
  madeAt,
  kind: "session",
  transition: false,
  apply: (doc) => addStudyTime(doc, seconds, madeAt),
});

function made(input: StateDocument, spec: ChangeSpec): OwnChange {
  const change = makeChange(input, spec);
  if (!change) throw new Error("the change changed nothing");
  return change;
}

const studyRunning: Partial<SessionRecord> = {
  phase: "study",
  tracking: true,
  phaseStartedAt: t - 60_000,
  phaseEndsAt: t + 1_740_000,
  lastCheckpointAt: t - 60_000,
  sessionSeconds: 0,
  todaySeconds: 0,
  totalSeconds: 0,
};

describe("making a change", () => {
  it.each([
    ["the clock ahead of the stamp", 1000, t, 0, t],
    ["the clock behind the stamp", t + 500, t, 0, t + 501],
    ["the host known to hold a later stamp", 1000, t, t + 9, t + 10],
  ])("stamps it with %s", (_case, inputStamp, madeAt, floor, expected) => {
    const change = makeChange(
      stampedDocument(inputStamp),
      settingsEdit(madeAt, { note: "n" }),
      floor,
    );
    expect(change!.result).toMatchObject({ updatedAt: expected, settingsUpdatedAt: expected });
    expect(change!.result.sessionUpdatedAt).toBe(inputStamp);
  });

  it("gives nothing for an update that returns its document", () => {
    const spec: ChangeSpec = { ...settingsEdit(t, {}), apply: (doc) => doc };
    expect(makeChange(stampedDocument(1000), spec)).toBeNull();
  });
});

describe("building own changes again on another window's newer document", () => {
  const base = stampedDocument(1000, { settings: { note: "old", layout: "horizontal" } });

  it.each([
    // their settings stamp, their change, the settings afterwards, whether ours still goes out
    [
      "another member earlier",
      t - 10,
      { layout: "vertical" },
      { note: "ours", layout: "vertical" },
      true,
    ],
    [
      "another member later",
      t + 10,
      { layout: "vertical" },
      { note: "ours", layout: "vertical" },
      true,
    ],
    [
      "the same member earlier",
      t - 10,
      { note: "theirs" },
      { note: "ours", layout: "horizontal" },
      true,
    ],
    [
      "the same member later",
      t + 10,
      { note: "theirs" },
      { note: "theirs", layout: "horizontal" },
      false,
    ],
  ])(
    "where the other window changed %s, keeps its change and the later note",
    (_case, theirStamp, theirs, expected, stillSent) => {
      const ours = made(base, settingsEdit(t, { note: "ours" }));
      const newer = stampedDocument(
        t + 20,
        { settings: { note: "old", layout: "horizontal", ...theirs } },
        { settingsUpdatedAt: theirStamp },
      );
      const rebased = rebaseChange(ours, newer);
      expect(rebased !== null).toBe(stillSent);
      const result = rebased?.result ?? newer;
      expect(result.settings).toMatchObject(expected);
      if (stillSent) expect(result.updatedAt).toBeGreaterThan(newer.updatedAt);
    },
  );

  it("drops a change that the later value of its member leaves without effect", () => {
    const ours = made(base, settingsEdit(t, { note: "ours" }));
    const newer = stampedDocument(t + 20, { settings: { note: "theirs" } });
    expect(rebaseChange(ours, newer)).toBeNull();
  });

  it("adds an off-stream amount once on top of the other window's own addition", () => {
    const idle = stampedDocument(1000);
    const ours = made(idle, offstream(t, 1800));
    const theirs = { ...idle, updatedAt: t + 5, sessionUpdatedAt: t + 5 };
    theirs.session = addStudyTime(idle, 600, t + 5).session;
    const result = rebaseChange(ours, theirs)!.result.session;
    expect(result).toMatchObject({
      offstreamTodaySeconds: 2400,
      todaySeconds: 2400,
      totalSeconds: 2400,
    });
    expect(result.dailySeconds![result.dayKey!]).toBe(2400);
  });

  it("finishes over another window's later checkpoint without crediting anything twice", () => {
    const running = stampedDocument(1000, { session: studyRunning });
    const ours = made(running, sessionAction(finish, t));
    expect(ours.result.session).toMatchObject({ phase: "idle", sessionSeconds: 60 });
    // The other window wrote a checkpoint 5 s after our press, before it saw our finish.
    const checkpointed = {
      ...running,
      updatedAt: t + 5000,
      sessionUpdatedAt: t + 5000,
      session: checkpointSession(running.session, t + 5000),
    };
    const result = rebaseChange(ours, checkpointed)!.result.session;
    expect(result).toMatchObject({ phase: "idle", sessionSeconds: 65, totalSeconds: 65 });
    expect(result.lastCheckpointAt).toBe(t + 5000);
  });

  it("starts study again no earlier than the other window credited, so later credits count once", () => {
    const onBreak = stampedDocument(1000, {
      session: { ...studyRunning, phase: "break", tracking: false, sessionSeconds: 60 },
    });
    const ours = made(onBreak, sessionAction(startStudy, t));
    // Meanwhile the other window had already started study 2 s earlier and checkpointed at t + 15 s.
    const started = applyAt(onBreak, startStudy, t - 2000);
    const theirs = {
      ...started,
      updatedAt: t + 15_000,
      sessionUpdatedAt: t - 2000,
      session: checkpointSession(started.session, t + 15_000),
    };
    const result = rebaseChange(ours, theirs)!.result.session;
    expect(result.sessionSeconds).toBe(60 + 17);
    expect(result.lastCheckpointAt).toBe(t + 15_000);
    // A checkpoint at t + 20 s credits the 5 s since then, not the 20 s since the press.
    expect(checkpointSession(result, t + 20_000).sessionSeconds).toBe(60 + 22);
  });

  it.each([
    ["later", t + 100, "idle"],
    ["earlier", t - 100, "study"],
  ])("lets another window's %s session action decide over ours", (_case, theirStamp, phase) => {
    const paused = stampedDocument(1000, { session: studyRunning });
    // We pressed pause at t; the other window finished the timer or started study anew.
    const ours = made(paused, sessionAction(pause("manual"), t));
    const theirs =
      phase === "idle"
        ? applyAt(paused, finish, theirStamp)
        : applyAt(paused, startStudy, theirStamp);
    const stamped = {
      ...theirs,
      updatedAt: t + 200,
      sessionUpdatedAt: theirStamp,
    };
    const rebased = rebaseChange(ours, stamped);
    const session = (rebased?.result ?? stamped).session;
    expect(session.phase).toBe(phase);
    expect(session.pausedRemainingSeconds != null).toBe(phase === "study");
  });

  it("drops a document kept with its own stamp once a newer one arrives, and what follows survives", () => {
    const shown = stampedDocument(1000);
    const kept = keptDocument(shown, stampedDocument(7000, { settings: { note: "local copy" } }));
    const edit = made(kept.result, settingsEdit(t, { layout: "vertical" }));
    const newer = stampedDocument(t - 50, { settings: { note: "host" } });
    const [first, second] = rebaseChanges(newer, [kept, edit]);
    expect(first).toBeNull();
    expect(second!.result.settings).toMatchObject({ note: "host", layout: "vertical" });
  });

  it("keeps changes built on an unchanged document as they were", () => {
    const first = made(base, settingsEdit(t, { note: "a" }));
    const second = made(first.result, settingsEdit(t + 1, { layout: "vertical" }));
    const again = rebaseChanges(base, [first, second]);
    expect(again[0]).toBe(first);
    expect(again[1]).toBe(second);
  });
});

/** The document after a session action pressed at `at` in another window. */
function applyAt(document: StateDocument, change: SessionChange, at: number): StateDocument {
  return sessionAction(change, at).apply(document, false);
}
