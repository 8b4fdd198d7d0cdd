// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { StrictMode, useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeEventSource, installFakeHost, type FakeHost } from "../testing/fakeHost";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { settle } from "../testing/settle";
import { useAppState, type AppStore } from "./useAppState";

vi.mock("../sound", () => ({ ensureAudioContext: vi.fn(), playCompletionSound: vi.fn() }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const start = new Date(2026, 6, 15, 10, 0, 0).getTime();
let host: FakeHost;
let latest: AppStore | null = null;

function Probe({ readOnly }: { readOnly: boolean }) {
  const store = useAppState({ readOnly });
  useEffect(() => {
    latest = store;
  });
  return null;
}

async function mount(readOnly: boolean) {
  render(
    <StrictMode>
      <Probe readOnly={readOnly} />
    </StrictMode>,
  );
  await act(settle);
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(start);
  host = installFakeHost();
});

afterEach(() => {
  cleanup();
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
      await settle();
    });
    expect(host.puts.map((put) => (put.body.settings as { note: string }).note)).toEqual(["", "n"]);
  });
});
