// @vitest-environment jsdom
import { act, StrictMode, useEffect } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeEventSource, installFakeHost, type FakeHost } from "../testing/fakeHost";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { useAppState, type AppStore } from "./useAppState";

vi.mock("../sound", () => ({ ensureAudioContext: vi.fn(), playCompletionSound: vi.fn() }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const start = new Date(2026, 6, 15, 10, 0, 0).getTime();
let host: FakeHost;
let root: Root | null = null;
let latest: AppStore | null = null;

function Probe({ readOnly }: { readOnly: boolean }) {
  const store = useAppState({ readOnly });
  useEffect(() => {
    latest = store;
  });
  return null;
}

async function mount(readOnly: boolean) {
  const container = document.createElement("div");
  root = createRoot(container);
  await act(async () => {
    root!.render(
      <StrictMode>
        <Probe readOnly={readOnly} />
      </StrictMode>,
    );
  });
  await act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(start);
  host = installFakeHost();
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  latest = null;
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("useAppState", () => {
  it("saves a first-run localisation once under strict mode's double start", async () => {
    window.localStorage.setItem("marrowquint-interface-language", "en");
    await mount(false);
    expect(latest!.state!.settings.language).toBe("en");
    expect(host.puts).toHaveLength(1);
    // Only the second start follows the host.
    expect(FakeEventSource.all.filter((source) => !source.closed)).toHaveLength(1);
  });

  it("offers the live session credited up to the clock", async () => {
    const doc = hostDefaultDocument() as { updatedAt: number; session: Record<string, unknown> };
    doc.updatedAt = 1000;
    Object.assign(doc.session, {
      phase: "study",
      tracking: true,
      phaseStartedAt: start - 10_000,
      phaseEndsAt: start + 600_000,
      lastCheckpointAt: start - 10_000,
    });
    host.stored = doc;
    await mount(true);
    expect(latest!.displaySession!.sessionSeconds).toBe(10);
    await act(async () => {
      vi.advanceTimersByTime(3000);
    });
    expect(latest!.now).toBe(start + 3000);
    expect(latest!.displaySession!.sessionSeconds).toBe(13);
    // The stored session itself is never written by the display.
    expect(latest!.state!.session.sessionSeconds).toBe(0);
    expect(host.puts).toHaveLength(0);
  });

  it("runs actions and deferred edits through the store", async () => {
    host.stored = { ...hostDefaultDocument(), updatedAt: 1000 };
    await mount(false);
    act(() => latest!.actions.startStudy());
    expect(latest!.state!.session.phase).toBe("study");
    act(() =>
      latest!.updateDeferred((doc) => ({ ...doc, settings: { ...doc.settings, note: "n" } })),
    );
    expect(latest!.state!.settings.note).toBe("n");
    await act(async () => {
      vi.advanceTimersByTime(120);
      for (let i = 0; i < 20; i += 1) await Promise.resolve();
    });
    expect(host.puts.map((put) => (put.body.settings as { note: string }).note)).toEqual(["", "n"]);
  });
});
