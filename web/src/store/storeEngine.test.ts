// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fallbackStateStorageKey } from "../config";
import { normalizeDocument } from "../document";
import { checkpointSession } from "../session";
import type { StateDocument } from "../document/types";
import { FakeEventSource, installFakeHost, type FakeHost, type Json } from "../testing/fakeHost";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { settle } from "../testing/settle";
import { sendFirstStateRead } from "./firstStateRead";
import { StoreEngine, type StoreSnapshot } from "./storeEngine";

vi.mock("../sound", () => ({
  ensureAudioContext: vi.fn(),
  playCompletionSound: vi.fn(),
}));
const sound = await import("../sound");

const start = new Date(2026, 6, 15, 10, 0, 0).getTime();
let host: FakeHost;
let engines: StoreEngine[] = [];
let snapshots: StoreSnapshot[] = [];

async function startStore(readOnly = false): Promise<StoreEngine> {
  const engine = new StoreEngine(readOnly);
  engine.subscribe((snapshot) => snapshots.push(snapshot));
  engine.start();
  engines.push(engine);
  await settle();
  return engine;
}

const shown = (engine: StoreEngine) => engine.snapshot().state!;
const events = () => FakeEventSource.all.at(-1)!;
const editNote = (note: string) => (doc: StateDocument) => ({
  ...doc,
  settings: { ...doc.settings, note },
});

/** A document the host already holds after some use, so nothing is localised or migrated. */
function usedDocument(stamp: number, note = ""): Json {
  const doc = normalizeDocument(hostDefaultDocument(), start) as unknown as Json;
  return {
    ...doc,
    updatedAt: stamp,
    settingsUpdatedAt: stamp,
    sessionUpdatedAt: stamp,
    settings: { ...(doc.settings as Json), note },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(start);
  host = installFakeHost();
  Object.defineProperty(window.navigator, "language", { value: "ja-JP", configurable: true });
  Object.defineProperty(window.navigator, "languages", { value: ["ja-JP"], configurable: true });
  vi.mocked(sound.ensureAudioContext).mockClear();
  vi.mocked(sound.playCompletionSound).mockClear();
  snapshots = [];
});

afterEach(() => {
  for (const engine of engines) engine.stop();
  engines = [];
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("initial load", () => {
  it("shows the host's document normalised and sends nothing for a Japanese UI", async () => {
    const engine = await startStore();
    expect(shown(engine).settings.secondaryTextColor).toBe("#a3a3a3");
    expect(shown(engine).updatedAt).toBe(0);
    expect(host.puts).toHaveLength(0);
    expect(events().url).toBe("/api/events");
  });

  it("localises a pristine document for an English UI and saves it with stamp 0", async () => {
    window.localStorage.setItem("marrowquint-interface-language", "en");
    const engine = await startStore();
    expect(shown(engine).settings.language).toBe("en");
    expect(host.puts).toHaveLength(1);
    expect(host.puts[0].body.updatedAt).toBe(0);
    expect((host.puts[0].body.settings as Json).messages).toMatchObject({
      idle: "Study will begin shortly.",
    });
    expect((host.stored.settings as Json).language).toBe("en");
  });

  it("chooses a newer fallback copy and sends it with its own stamp", async () => {
    host.stored = usedDocument(5000, "host");
    window.localStorage.setItem(
      fallbackStateStorageKey,
      JSON.stringify(usedDocument(7000, "local")),
    );
    const engine = await startStore();
    expect(shown(engine).settings.note).toBe("local");
    expect(host.puts).toHaveLength(1);
    expect(host.puts[0].body.updatedAt).toBe(7000);
    expect((host.stored.settings as Json).note).toBe("local");
    // Confirmed: the copy is no longer needed.
    expect(window.localStorage.getItem(fallbackStateStorageKey)).toBeNull();
  });

  it.each([
    ["an equal stamp", 5000],
    ["an older stamp", 4000],
  ])("keeps the host's document over a fallback copy with %s", async (_case, stamp) => {
    host.stored = usedDocument(5000, "host");
    window.localStorage.setItem(
      fallbackStateStorageKey,
      JSON.stringify(usedDocument(stamp, "local")),
    );
    const engine = await startStore();
    expect(shown(engine).settings.note).toBe("host");
    expect(host.puts).toHaveLength(0);
  });

  it("shows the fallback copy without sending it when the host cannot be read", async () => {
    host.reachable = false;
    window.localStorage.setItem(
      fallbackStateStorageKey,
      JSON.stringify(usedDocument(7000, "local")),
    );
    const engine = await startStore();
    expect(shown(engine).settings.note).toBe("local");
    expect(host.puts).toHaveLength(0);
    // The host comes back with an older document: the stream does not replace the copy.
    events().send(usedDocument(6000, "host"));
    expect(shown(engine).settings.note).toBe("local");
    events().send(usedDocument(8000, "newer"));
    expect(shown(engine).settings.note).toBe("newer");
  });

  it.each([
    ["not JSON", "{oops"],
    ["another version", JSON.stringify({ ...usedDocument(9000), version: 2 })],
  ])("removes a fallback copy that is %s", async (_case, text) => {
    window.localStorage.setItem(fallbackStateStorageKey, text);
    const engine = await startStore(true);
    expect(window.localStorage.getItem(fallbackStateStorageKey)).toBeNull();
    expect(shown(engine).updatedAt).toBe(0);
  });

  it("takes the entry's read once: the first store shows its answer, a later one reads again", async () => {
    host.stored = usedDocument(5000, "sent early");
    sendFirstStateRead();
    // The host changes between the early read and the store's start: the early answer still counts.
    host.stored = usedDocument(6000, "read later");
    const first = await startStore(true);
    expect(shown(first).settings.note).toBe("sent early");
    expect(host.gets).toBe(1);
    first.stop();
    const second = await startStore(true);
    expect(shown(second).settings.note).toBe("read later");
    expect(host.gets).toBe(2);
  });

  it("falls back to the stored copy when the entry's read fails", async () => {
    host.reachable = false;
    sendFirstStateRead();
    window.localStorage.setItem(
      fallbackStateStorageKey,
      JSON.stringify(usedDocument(7000, "local")),
    );
    const engine = await startStore();
    expect(shown(engine).settings.note).toBe("local");
  });

  it("shows an event that beats the first answer, and keeps it over an older answer", async () => {
    host.stored = usedDocument(5000, "host");
    const engine = new StoreEngine(false);
    engines.push(engine);
    engine.start();
    events().send(usedDocument(6000, "streamed"));
    expect(shown(engine).settings.note).toBe("streamed");
    await settle();
    expect(shown(engine).settings.note).toBe("streamed");
  });
});

describe("save loop", () => {
  it("sends two deferred edits 50 ms apart as one PUT 120 ms after the second", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    engine.updateDeferred(editNote("a"));
    const first = shown(engine).updatedAt;
    vi.advanceTimersByTime(50);
    engine.updateDeferred((doc) => ({ ...doc, settings: { ...doc.settings, layout: "vertical" } }));
    const second = shown(engine).updatedAt;
    expect(second).toBeGreaterThan(first);
    vi.advanceTimersByTime(119);
    expect(host.puts).toHaveLength(0);
    vi.advanceTimersByTime(1);
    await settle();
    expect(host.puts).toHaveLength(1);
    const body = host.puts[0].body as {
      updatedAt: number;
      settingsUpdatedAt: number;
      settings: Json;
    };
    expect(body.settings.note).toBe("a");
    expect(body.settings.layout).toBe("vertical");
    expect(body.updatedAt).toBe(second);
    expect(body.settingsUpdatedAt).toBe(second);
    expect(host.puts[0].keepalive).toBe(true);
    expect(host.puts[0].contentType).toBe("application/json");
  });

  it("sends an edit and a following action as one PUT with both stamps", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    engine.updateDeferred(editNote("before start"));
    const editStamp = shown(engine).updatedAt;
    vi.advanceTimersByTime(30);
    engine.actions.startStudy();
    const actionStamp = shown(engine).updatedAt;
    vi.advanceTimersByTime(200);
    await settle();
    expect(host.puts).toHaveLength(1);
    const body = host.puts[0].body as { settings: Json; session: Json } & Json;
    expect(body.settings.note).toBe("before start");
    expect(body.session.phase).toBe("study");
    expect(body.settingsUpdatedAt).toBe(editStamp);
    expect(body.sessionUpdatedAt).toBe(actionStamp);
    expect(body.updatedAt).toBe(actionStamp);
    expect(sound.ensureAudioContext).toHaveBeenCalledTimes(1);
  });

  it("keeps the local document on a 409 while the host holds an equal stamp", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    host.holdPuts = true;
    engine.update(editNote("local"));
    const local = shown(engine).updatedAt;
    // Another writer took the very same stamp first.
    host.stored = usedDocument(local, "other");
    host.release();
    await settle();
    expect(host.puts).toHaveLength(1);
    expect(shown(engine).settings.note).toBe("local");
    expect(window.localStorage.getItem(fallbackStateStorageKey)).toContain('"note":"local"');
    vi.advanceTimersByTime(5);
    engine.update(editNote("local again"));
    await settle();
    expect(host.puts).toHaveLength(2);
    expect((host.stored.settings as Json).note).toBe("local again");
    expect(window.localStorage.getItem(fallbackStateStorageKey)).toBeNull();
  });

  it("shows the host's document after a 409 when it is strictly newer", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    host.holdPuts = true;
    engine.update(editNote("local"));
    host.stored = usedDocument(start + 60_000, "other");
    host.release();
    await settle();
    expect(shown(engine).settings.note).toBe("other");
    expect(host.gets).toBe(2);
  });

  it("keeps a failed save shown and in the fallback copy, and carries it with the next one", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    host.failPuts = true;
    engine.update(editNote("kept"));
    await settle();
    expect(shown(engine).settings.note).toBe("kept");
    expect(window.localStorage.getItem(fallbackStateStorageKey)).toContain('"note":"kept"');
    host.failPuts = false;
    vi.advanceTimersByTime(1000);
    engine.update((doc) => ({ ...doc, settings: { ...doc.settings, layout: "vertical" } }));
    await settle();
    expect(host.stored.settings).toMatchObject({ note: "kept", layout: "vertical" });
  });

  it("sends one PUT at a time, the latest pending one winning", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    host.holdPuts = true;
    for (const note of ["one", "two", "three"]) {
      vi.advanceTimersByTime(1);
      engine.update(editNote(note));
    }
    await settle();
    expect(host.puts.map((p) => (p.body.settings as Json).note)).toEqual(["one"]);
    host.release();
    await settle();
    expect(host.puts.map((p) => (p.body.settings as Json).note)).toEqual(["one", "three"]);
    expect(shown(engine).settings.note).toBe("three");
  });

  it("raises every stamp by at least 1 with the clock set back", async () => {
    host.stored = usedDocument(start + 500_000);
    const engine = await startStore();
    const stamps: number[] = [];
    for (const note of ["a", "b", "c"]) {
      engine.update(editNote(note));
      stamps.push(shown(engine).updatedAt);
    }
    expect(stamps).toEqual([start + 500_001, start + 500_002, start + 500_003]);
  });

  it("saves an action that changes nothing, but not an off-stream addition of 0", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    engine.actions.addStudyTime(0);
    await settle();
    expect(host.puts).toHaveLength(0);
    engine.actions.togglePause();
    await settle();
    expect(host.puts).toHaveLength(1);
    expect(host.puts[0].body.updatedAt).toBe(start);
    engine.actions.addStudyTime(600);
    await settle();
    expect((host.stored.session as Json).offstreamTodaySeconds).toBe(600);
  });

  it("sends a document too large for a keep-alive request as an ordinary one", async () => {
    // Years of daily figures: browsers refuse keep-alive bodies over 64 KiB.
    const doc = usedDocument(1000);
    const dailySeconds: Record<string, number> = {};
    for (let day = 0; day < 4000; day += 1) dailySeconds[`k${day}-00-00`] = 3600 + day;
    doc.session = { ...(doc.session as Json), dailySeconds };
    host.stored = doc;
    const engine = await startStore();
    engine.update(editNote("big"));
    await settle();
    expect(host.puts).toHaveLength(1);
    expect(JSON.stringify(host.puts[0].body).length).toBeGreaterThan(64 * 1024);
    expect(host.puts[0].keepalive).toBe(false);
    expect((host.stored.settings as Json).note).toBe("big");
  });

  it("commits a waiting edit on pagehide", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    engine.updateDeferred(editNote("leaving"));
    window.dispatchEvent(new Event("pagehide"));
    expect(window.localStorage.getItem(fallbackStateStorageKey)).toContain('"note":"leaving"');
    await settle();
    expect(host.puts).toHaveLength(1);
    expect(host.puts[0].keepalive).toBe(true);
  });

  it("sends on pagehide a document queued behind a save still on its way", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    host.holdPuts = true;
    engine.update(editNote("on its way"));
    await settle();
    engine.actions.startStudy();
    expect(host.puts).toHaveLength(1);
    window.dispatchEvent(new Event("pagehide"));
    await settle();
    expect(host.puts).toHaveLength(2);
    expect((host.puts[1].body.session as Json).phase).toBe("study");
    expect(host.puts[1].keepalive).toBe(true);
    host.release();
    await settle();
    // Sent once: the loop does not send it again after the save on its way.
    expect(host.puts).toHaveLength(2);
    expect((host.stored.session as Json).phase).toBe("study");
  });

  it("commits a waiting edit when torn down, and stops following the host", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    engine.updateDeferred(editNote("closing"));
    engine.stop();
    await settle();
    expect(host.puts.map((p) => (p.body.settings as Json).note)).toEqual(["closing"]);
    expect(events().closed).toBe(true);
  });
});

describe("event stream", () => {
  it("takes a newer document while an edit waits and saves the edit on top of it", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    engine.updateDeferred(editNote("waiting"));
    // Another window started study meanwhile.
    const other = usedDocument(start + 50);
    other.session = {
      ...(other.session as Json),
      phase: "study",
      tracking: true,
      phaseStartedAt: start + 50,
      phaseEndsAt: start + 1_800_050,
      lastCheckpointAt: start + 50,
    };
    host.stored = other;
    events().send(other);
    expect(shown(engine).settings.note).toBe("waiting");
    expect(shown(engine).session.phase).toBe("study");
    vi.advanceTimersByTime(120);
    await settle();
    expect(host.puts).toHaveLength(1);
    expect(host.stored.settings).toMatchObject({ note: "waiting" });
    expect(host.stored.session).toMatchObject({ phase: "study", tracking: true });
    expect(host.stored.updatedAt).toBeGreaterThan(start + 50);
  });

  it("shows an event that came during a save once the save settles, with later changes on top", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    host.holdPuts = true;
    engine.update(editNote("mine"));
    await settle();
    // Our save is stored; the other window adds off-stream time on top of it and saves.
    const other = usedDocument(start + 60_000, "mine");
    other.session = { ...(other.session as Json), offstreamTodaySeconds: 1800 };
    events().send(other);
    expect(shown(engine).session.offstreamTodaySeconds).toBe(0);
    vi.advanceTimersByTime(61_000);
    engine.updateDeferred((doc) => ({ ...doc, settings: { ...doc.settings, layout: "vertical" } }));
    host.release();
    await settle();
    expect(shown(engine).session.offstreamTodaySeconds).toBe(1800);
    expect(shown(engine).settings).toMatchObject({ note: "mine", layout: "vertical" });
    host.stored = other;
    vi.advanceTimersByTime(120);
    await settle();
    expect(host.stored.session).toMatchObject({ offstreamTodaySeconds: 1800 });
    expect(host.stored.settings).toMatchObject({ note: "mine", layout: "vertical" });
  });

  it("builds a refused save again on the host's newer document and sends it", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    host.holdPuts = true;
    engine.actions.addStudyTime(600);
    const other = usedDocument(start + 60_000, "theirs");
    other.session = { ...(other.session as Json), offstreamTodaySeconds: 1800 };
    host.stored = other;
    host.release();
    await settle();
    expect(host.puts).toHaveLength(2);
    expect(host.stored.settings).toMatchObject({ note: "theirs" });
    expect(host.stored.session).toMatchObject({ offstreamTodaySeconds: 2400 });
    expect(shown(engine).session.offstreamTodaySeconds).toBe(2400);
    expect(window.localStorage.getItem(fallbackStateStorageKey)).toBeNull();
  });

  it("sends only the refused change again while an edit waits, and keeps the edit shown", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    host.holdPuts = true;
    engine.actions.addStudyTime(600);
    engine.updateDeferred(editNote("typing"));
    const other = usedDocument(start + 60_000);
    other.session = { ...(other.session as Json), offstreamTodaySeconds: 1800 };
    host.stored = other;
    host.release();
    await settle();
    expect(host.puts).toHaveLength(2);
    expect(host.puts[1].body).toMatchObject({
      session: { offstreamTodaySeconds: 2400 },
      settings: { note: "" },
    });
    expect(shown(engine).settings.note).toBe("typing");
    expect(shown(engine).session.offstreamTodaySeconds).toBe(2400);
    vi.advanceTimersByTime(120);
    await settle();
    expect(host.stored).toMatchObject({
      session: { offstreamTodaySeconds: 2400 },
      settings: { note: "typing" },
    });
  });

  it("keeps a pause a pause when it is built again on a document already paused elsewhere", async () => {
    const running = usedDocument(1000);
    running.session = {
      ...(running.session as Json),
      phase: "study",
      tracking: true,
      phaseStartedAt: start,
      phaseEndsAt: start + 1_800_000,
      lastCheckpointAt: start,
    };
    host.stored = running;
    const engine = await startStore();
    host.holdPuts = true;
    vi.advanceTimersByTime(5000);
    engine.actions.togglePause();
    // The other window paused 1 s earlier; its document reached the host first.
    const pausedElsewhere = {
      ...running,
      updatedAt: start + 9000,
      sessionUpdatedAt: start + 4000,
      session: {
        ...(running.session as Json),
        tracking: false,
        phaseEndsAt: null,
        pausedRemainingSeconds: 1796,
        pauseReason: "manual",
        lastCheckpointAt: start + 4000,
        sessionSeconds: 4,
        todaySeconds: 4,
        totalSeconds: 4,
      },
    };
    host.stored = pausedElsewhere;
    host.release();
    await settle();
    expect(shown(engine).session).toMatchObject({
      phaseEndsAt: null,
      pausedRemainingSeconds: 1796,
    });
    expect(host.stored.session).toMatchObject({ phaseEndsAt: null, pausedRemainingSeconds: 1796 });
  });

  it("takes its own document by event as confirmed when the save's answer was lost", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    host.failPuts = true;
    engine.actions.addStudyTime(600);
    await settle();
    // The host did store it; only the answer went missing.
    host.stored = host.puts[0].body;
    host.failPuts = false;
    events().send(host.stored);
    expect(shown(engine).session.offstreamTodaySeconds).toBe(600);
    expect(window.localStorage.getItem(fallbackStateStorageKey)).toBeNull();
    vi.advanceTimersByTime(1000);
    engine.update(editNote("next"));
    await settle();
    expect(host.stored).toMatchObject({
      session: { offstreamTodaySeconds: 600, totalSeconds: 600 },
      settings: { note: "next" },
    });
  });

  it.each([
    ["while the save was on its way", true],
    ["after the save had settled", false],
  ])(
    "sends its change again over a document the host held just before its save, that came %s",
    async (_case, duringSave) => {
      host.stored = usedDocument(1000);
      const engine = await startStore();
      host.holdPuts = true;
      engine.update(editNote("mine"));
      // The other window's change reached the host first, stamped below ours: ours replaced it.
      const other = usedDocument(start - 10);
      other.session = { ...(other.session as Json), offstreamTodaySeconds: 1800 };
      host.stored = other;
      if (duringSave) events().send(other);
      host.release();
      await settle();
      if (!duringSave) events().send(other);
      await settle();
      expect(host.stored.settings).toMatchObject({ note: "mine" });
      expect(host.stored.session).toMatchObject({ offstreamTodaySeconds: 1800 });
      // Our own document comes back by event too, and is old news.
      events().send(host.puts[0].body);
      expect(shown(engine).session.offstreamTodaySeconds).toBe(1800);
      expect(shown(engine).settings.note).toBe("mine");
    },
  );

  it("takes another window's later value of the member that a waiting edit changes", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    engine.updateDeferred(editNote("mine"));
    vi.advanceTimersByTime(50);
    events().send(usedDocument(start + 50, "theirs"));
    expect(shown(engine).settings.note).toBe("theirs");
    vi.advanceTimersByTime(120);
    await settle();
    expect(host.puts).toHaveLength(0);
  });

  it.each([
    ["not JSON", "{nope"],
    [
      "a document without settings",
      JSON.stringify({ version: 1, updatedAt: 99_999_999_999_999, session: {} }),
    ],
  ])("ignores event data that is %s", async (_case, data) => {
    const engine = await startStore(true);
    events().onmessage?.({ data } as MessageEvent<string>);
    expect(shown(engine).updatedAt).toBe(0);
  });

  it("shows only strictly newer documents", async () => {
    host.stored = usedDocument(5000, "host");
    const engine = await startStore(true);
    events().send(usedDocument(5000, "same stamp"));
    expect(shown(engine).settings.note).toBe("host");
    events().send(usedDocument(5001, "newer"));
    expect(shown(engine).settings.note).toBe("newer");
  });
});

describe("read-only mode", () => {
  it("never sends, even with a newer fallback copy, an English UI or a write call", async () => {
    window.localStorage.setItem("marrowquint-interface-language", "en");
    host.holdPuts = true;
    const engine = await startStore(true);
    // The pristine host document is still localised for display.
    expect(shown(engine).settings.language).toBe("en");
    engine.update(editNote("x"));
    engine.updateDeferred(editNote("y"));
    engine.actions.startStudy();
    engine.actions.addStudyTime(60);
    vi.advanceTimersByTime(60_000);
    await settle();
    window.dispatchEvent(new Event("pagehide"));
    window.dispatchEvent(new Event("pointerdown"));
    await settle();
    expect(host.puts).toHaveLength(0);
    expect(sound.ensureAudioContext).not.toHaveBeenCalled();
  });

  it("receives events while a fallback copy is pending nowhere", async () => {
    window.localStorage.setItem(
      fallbackStateStorageKey,
      JSON.stringify(usedDocument(7000, "local")),
    );
    const engine = await startStore(true);
    expect(shown(engine).settings.note).toBe("local");
    expect(host.puts).toHaveLength(0);
    events().send(usedDocument(8000, "host"));
    expect(shown(engine).settings.note).toBe("host");
  });
});

describe("clock and timed transitions", () => {
  function runningStudy(stamp: number, endsInMs: number): Json {
    const doc = usedDocument(stamp);
    return {
      ...doc,
      session: {
        ...(doc.session as Json),
        phase: "study",
        tracking: true,
        phaseStartedAt: start - 1000,
        phaseEndsAt: start + endsInMs,
        lastCheckpointAt: start,
        dayKey: "",
      },
    };
  }

  it("ticks every 60 s while idle and every second while a phase is timed", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore(true);
    const clock = () => engine.snapshot().now;
    vi.advanceTimersByTime(59_000);
    expect(clock()).toBe(start);
    vi.advanceTimersByTime(1000);
    expect(clock()).toBe(start + 60_000);
    events().send(runningStudy(start + 60_001, 120_000));
    vi.advanceTimersByTime(1000);
    expect(clock()).toBe(start + 61_000);
  });

  it("reads the clock afresh when the shown document changes and when an action runs", async () => {
    const beforeMidnight = new Date(2026, 6, 15, 23, 59, 30).getTime();
    vi.setSystemTime(beforeMidnight);
    const yesterday = usedDocument(1000);
    yesterday.session = {
      ...(yesterday.session as Json),
      dayKey: "2026-07-15",
      todaySeconds: 1800,
      offstreamTodaySeconds: 1800,
      totalSeconds: 1800,
      dailySeconds: { "2026-07-15": 1800 },
    };
    host.stored = yesterday;
    const engine = await startStore();
    const overlay = await startStore(true);
    const today = (e: StoreEngine) => checkpointSession(shown(e).session, e.snapshot().now);
    // 00:00:10: the idle clock last ticked at 23:59:30.
    vi.advanceTimersByTime(40_000);
    // Nothing to take back today: nothing is written, but the views now read the new day.
    engine.actions.addStudyTime(-600);
    expect(host.puts).toHaveLength(0);
    expect(today(engine)).toMatchObject({ todaySeconds: 0, offstreamTodaySeconds: 0 });
    engine.actions.addStudyTime(600);
    await settle();
    events().send(host.stored);
    for (const view of [engine, overlay]) {
      expect(view.snapshot().now).toBe(beforeMidnight + 40_000);
      expect(today(view)).toMatchObject({
        dayKey: "2026-07-16",
        todaySeconds: 600,
        offstreamTodaySeconds: 600,
        totalSeconds: 2400,
      });
    }
  });

  it("cycles a study into a break at the first tick at its end and plays the sound it saw coming", async () => {
    host.stored = runningStudy(1000, 3000);
    const engine = await startStore();
    vi.advanceTimersByTime(2000);
    await settle();
    expect(shown(engine).session.phase).toBe("study");
    vi.advanceTimersByTime(1000);
    await settle();
    expect(shown(engine).session.phase).toBe("break");
    expect(shown(engine).session.phaseEndsAt).toBe(start + 3000 + 600_000);
    expect(sound.playCompletionSound).toHaveBeenCalledWith("study", "chime");
    expect((host.stored.session as Json).phase).toBe("break");
    expect((host.stored.session as Json).sessionSeconds).toBe(3);
  });

  it("writes a checkpoint of tracked study about every 15 s", async () => {
    host.stored = runningStudy(1000, 600_000);
    const engine = await startStore();
    vi.advanceTimersByTime(14_000);
    await settle();
    expect(host.puts).toHaveLength(0);
    vi.advanceTimersByTime(1000);
    await settle();
    expect(host.puts).toHaveLength(1);
    expect((host.stored.session as Json).sessionSeconds).toBe(15);
    expect(engine.snapshot().state!.session.lastCheckpointAt).toBe(start + 15_000);
  });

  it("leaves a running phase past its end alone in read-only mode", async () => {
    host.stored = runningStudy(1000, 1000);
    const engine = await startStore(true);
    vi.advanceTimersByTime(5000);
    await settle();
    expect(shown(engine).session.phase).toBe("study");
    expect(host.puts).toHaveLength(0);
    expect(sound.playCompletionSound).not.toHaveBeenCalled();
  });

  it("prepares audio on pointer presses unless sounds are off", async () => {
    host.stored = usedDocument(1000);
    const engine = await startStore();
    window.dispatchEvent(new Event("pointerdown"));
    expect(sound.ensureAudioContext).toHaveBeenCalledTimes(1);
    engine.update((doc) => ({
      ...doc,
      settings: { ...doc.settings, completionSoundEnabled: false },
    }));
    window.dispatchEvent(new Event("pointerdown"));
    engine.actions.startStudy();
    expect(sound.ensureAudioContext).toHaveBeenCalledTimes(1);
  });
});
