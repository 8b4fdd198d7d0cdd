// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeEventSource, installFakeHost, type FakeHost } from "../testing/fakeHost";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { App, loadControlWindow } from "./AppRoot";

vi.mock("../sound", () => ({ ensureAudioContext: vi.fn(), playCompletionSound: vi.fn() }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: FakeHost;
let root: Root | null = null;
let container: HTMLElement;

async function renderAt(address: string) {
  window.history.replaceState(null, "", address);
  container = document.createElement("div");
  root = createRoot(container);
  await act(async () => root!.render(<App />));
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });
}

// The control window's code is fetched on demand; compiling it for the test can take a while.
beforeAll(() => loadControlWindow(), 60_000);

beforeEach(() => {
  host = installFakeHost();
  host.reachable = false;
});

afterEach(() => {
  act(() => root?.unmount());
  vi.unstubAllGlobals();
});

describe("AppRoot", () => {
  it.each([
    ["/overlay", "overlay-loading", "overlay-root"],
    ["/?view=overlay", "overlay-loading", "overlay-root"],
    ["/", "app-loading", "app-shell"],
    ["/overlay/", "app-loading", "app-shell"],
  ])("at %s waits in %s, then shows %s", async (address, placeholder, view) => {
    await renderAt(address);
    await settle();
    // The host cannot be read and no copy is stored: only the placeholder word.
    expect(container.firstElementChild!.className).toBe(placeholder);
    expect(container.textContent).toBe("Quenlark");
    // The event stream brings the first document.
    act(() => FakeEventSource.all.at(-1)!.send(hostDefaultDocument()));
    // The control window's code is loaded once it is needed; the overlay's is already there.
    if (view === "overlay-root") expect(container.firstElementChild!.className).toBe(view);
    await vi.waitFor(
      async () => {
        await settle();
        expect(container.firstElementChild!.className).toBe(view);
      },
      { timeout: 10_000 },
    );
    if (view === "overlay-root") {
      expect(container.querySelector(".overlay-root > .board")).not.toBeNull();
    }
  });
});
