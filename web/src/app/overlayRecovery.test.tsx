// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeEventSource, installFakeHost } from "../testing/fakeHost";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { settle } from "../testing/settle";
import { App } from "./AppRoot";

// A board that fails on one document, as an unforeseen member of an odd kind would make it.
vi.mock("../board/Board", () => ({
  Board: ({ state }: { state: { settings: { note?: string } } }) => {
    if (state.settings.note === "the board fails") throw new TypeError("not a React child");
    return <div className="board">{state.settings.note}</div>;
  },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeEach(() => {
  installFakeHost().reachable = false;
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const withNote = (note: string, updatedAt: number) => ({
  ...hostDefaultDocument(),
  updatedAt,
  settings: { ...hostDefaultDocument().settings, note },
});

describe("the overlay", () => {
  it("stays empty on a document its board fails on and shows the next one", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    window.history.replaceState(null, "", "/overlay");
    const { container } = render(<App />, { container: document.createElement("div") });
    await act(settle);
    const stream = FakeEventSource.all.at(-1)!;

    act(() => stream.send(withNote("the board fails", 10)));
    expect(container.querySelector(".overlay-root")).not.toBeNull();
    expect(container.querySelector(".board")).toBeNull();

    act(() => stream.send(withNote("next", 11)));
    expect(container.querySelector(".overlay-root .board")?.textContent).toBe("next");
  });
});
