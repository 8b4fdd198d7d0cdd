// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeEventSource, installFakeHost, type FakeHost } from "../testing/fakeHost";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { settle } from "../testing/settle";
import { App, loadControlWindow } from "./AppRoot";

vi.mock("../sound", () => ({ ensureAudioContext: vi.fn(), playCompletionSound: vi.fn() }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: FakeHost;
let container: HTMLElement;

async function renderAt(address: string) {
  window.history.replaceState(null, "", address);
  // Out of the document: in it the guided tour would find its targets and scroll them into view,
  // which jsdom cannot do.
  container = render(<App />, { container: document.createElement("div") }).container;
  await act(settle);
}

// The control window's code is fetched on demand; compiling it for the test can take a while.
beforeAll(() => loadControlWindow(), 60_000);

beforeEach(() => {
  host = installFakeHost();
  host.reachable = false;
});

afterEach(() => {
  cleanup();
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
    await act(settle);
    // The host cannot be read and no copy is stored: only the placeholder word.
    expect(container.firstElementChild!.className).toBe(placeholder);
    expect(container.textContent).toBe("Quenlark");
    // The event stream brings the first document.
    act(() => FakeEventSource.all.at(-1)!.send(hostDefaultDocument()));
    // The control window's code is loaded once it is needed; the overlay's is already there.
    if (view === "overlay-root") expect(container.firstElementChild!.className).toBe(view);
    await vi.waitFor(
      async () => {
        await act(settle);
        expect(container.firstElementChild!.className).toBe(view);
      },
      { timeout: 10_000 },
    );
    if (view === "overlay-root") {
      expect(container.querySelector(".overlay-root > .board")).not.toBeNull();
    }
  });
});
