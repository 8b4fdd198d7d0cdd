// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, type RenderResult } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  interfaceLanguageStorageKey,
  themeStorageKey,
  guidedTourStorageKey,
  overlayUrl,
} from "../config";
import { normalizeDocument } from "../document";
import type { StateDocument } from "../document/types";
import type { DocumentUpdater } from "../session";
import type { AppStore } from "../store/useAppState";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { settle } from "../testing/settle";
import { I18nProvider } from "../ui";
import { AppShell } from "./AppShell";

// The pages are stand-ins that hand their props out, so the frame's callbacks can be driven.
const pageProps = vi.hoisted(() => ({ control: null as any, editor: null as any })); // eslint-disable-line @typescript-eslint/no-explicit-any
vi.mock("../control/ControlPage", () => ({
  ControlPage: (props: unknown) => {
    pageProps.control = props;
    return (
      <main className="control-stand-in">
        <div data-tour="phase-controls">phases</div>
      </main>
    );
  },
}));
vi.mock("../editor/BoardEditorPage", () => ({
  BoardEditorPage: (props: { state: StateDocument }) => {
    pageProps.editor = props;
    if (props.state.settings.note === "the editor fails") throw new TypeError("e.trim");
    return <main className="editor-stand-in" />;
  },
}));

let view: RenderResult | null = null;
let document0: StateDocument;
let updateDeferred: ReturnType<typeof vi.fn<(updater: DocumentUpdater) => void>>;

function storeFor(state: StateDocument): AppStore {
  return {
    state,
    displaySession: state.session,
    now: 1_700_000_000_000,
    update: vi.fn(),
    updateDeferred,
    actions: {} as AppStore["actions"],
  };
}

function mount(state = document0) {
  view = render(
    <I18nProvider>
      <AppShell store={storeFor(state)} />
    </I18nProvider>,
  );
  return view.container;
}

function stubCopyRoutes({
  hostStatus,
  clipboard,
  command,
}: {
  hostStatus: number | "unreachable";
  clipboard: "works" | "rejects" | "missing";
  command: boolean;
}) {
  const fetch = vi.fn(async () => {
    if (hostStatus === "unreachable") throw new TypeError("Failed to fetch");
    return new Response(null, { status: hostStatus });
  });
  vi.stubGlobal("fetch", fetch);
  const writeText = vi.fn(async () => {
    if (clipboard === "rejects") throw new Error("denied");
  });
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: clipboard === "missing" ? undefined : { writeText },
  });
  const copied: string[] = [];
  const execCommand = vi.fn((name: string) => {
    if (name === "copy") copied.push(document.querySelector("textarea")!.value);
    return command;
  });
  Object.defineProperty(document, "execCommand", { configurable: true, value: execCommand });
  return { fetch, writeText, execCommand, copied };
}

beforeEach(() => {
  window.localStorage.clear();
  window.localStorage.setItem(guidedTourStorageKey, "completed");
  window.localStorage.setItem(interfaceLanguageStorageKey, "ja");
  document.documentElement.removeAttribute("data-theme");
  document0 = normalizeDocument(hostDefaultDocument());
  updateDeferred = vi.fn();
  vi.spyOn(window, "scrollTo").mockImplementation(() => {});
  Element.prototype.scrollIntoView = vi.fn();
});

afterEach(() => {
  cleanup();
  view = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("edit callbacks", () => {
  it("send settings edits and phase lengths through the deferred write path", () => {
    mount();
    const { patchSettings, setIntervalDuration } = pageProps.control;
    const apply = () => updateDeferred.mock.calls.at(-1)![0](document0);

    patchSettings({ note: "試験まで30日" });
    const noted = apply();
    expect(noted.settings.note).toBe("試験まで30日");
    expect(noted.settings.messages).toBe(document0.settings.messages);
    expect(document0.settings.note).toBe("");

    setIntervalDuration("study", 3000.7);
    expect(apply().settings).toMatchObject({ studyDurationSeconds: 3000, studyMinutes: 50 });
    setIntervalDuration("break", 100_000);
    expect(apply().settings).toMatchObject({ breakDurationSeconds: 86_400, breakMinutes: 1440 });
    expect(updateDeferred).toHaveBeenCalledTimes(3);
  });

  it("hands the editor its document, the same callbacks and whether the tour runs", async () => {
    const user = userEvent.setup();
    const container = mount();
    const { patchSettings } = pageProps.control;
    act(() => pageProps.control.onEditBoard());
    expect(container.querySelector(".editor-stand-in")).not.toBeNull();
    expect(container.querySelector(".app-header")!.className).toBe("app-header app-header-editor");
    expect(pageProps.editor).toMatchObject({ state: document0, tourActive: false });
    expect(pageProps.editor.patchSettings).toBe(patchSettings);
    const updater = (document: StateDocument) => ({ ...document, extra: 1 });
    pageProps.editor.patchState(updater);
    expect(updateDeferred).toHaveBeenLastCalledWith(updater);
    // The wordmark leads back to the control page.
    await user.click(container.querySelector(".wordmark")!);
    expect(container.querySelector(".control-stand-in")).not.toBeNull();
  });
});

describe("an editor that fails to render", () => {
  it("gives the window back to the control page, header and timer included", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const failing = { ...document0, settings: { ...document0.settings, note: "the editor fails" } };
    const container = mount(failing);
    act(() => pageProps.control.onEditBoard());
    expect(container.querySelector(".editor-stand-in")).toBeNull();
    expect(container.querySelector(".control-stand-in [data-tour=phase-controls]")).not.toBeNull();
    expect(container.querySelector(".app-header")!.className).toBe("app-header app-header-control");
    // A document that the editor can show opens it again.
    view!.rerender(
      <I18nProvider>
        <AppShell store={storeFor(document0)} />
      </I18nProvider>,
    );
    act(() => pageProps.control.onEditBoard());
    expect(container.querySelector(".editor-stand-in")).not.toBeNull();
  });
});

describe("OBS copy actions", () => {
  const urlButton = () =>
    view!.container.querySelector<HTMLButtonElement>(".obs-url-control button")!;
  const sizeButton = (field: string) =>
    view!.container.querySelector<HTMLButtonElement>(`.obs-size-${field}`)!;
  const liveText = (field: string) => sizeButton(field).querySelector("[aria-live]")!.textContent;
  const indicator = (field: string) =>
    sizeButton(field).querySelector(".copy-indicator")!.getAttribute("class");

  it.each([
    [{ hostStatus: 204, clipboard: "missing", command: false }, "コピー済み", "host"],
    [{ hostStatus: 500, clipboard: "works", command: false }, "コピー済み", "clipboard"],
    [{ hostStatus: 403, clipboard: "rejects", command: true }, "コピー済み", "command"],
    [{ hostStatus: "unreachable", clipboard: "missing", command: true }, "コピー済み", "command"],
    [{ hostStatus: "unreachable", clipboard: "rejects", command: false }, "コピー失敗", "nothing"],
  ] as const)("with %j the URL button reads %s (copied by %s)", async (routes, text, by) => {
    const user = userEvent.setup();
    const stubs = stubCopyRoutes(routes);
    mount();
    await user.click(urlButton());
    await act(settle);
    expect(urlButton().textContent).toBe(text);
    expect(urlButton().classList.contains(text === "コピー済み" ? "copied" : "failed")).toBe(true);
    expect(stubs.fetch).toHaveBeenCalledWith("/api/copy-obs-url", { method: "POST" });
    if (by === "clipboard") expect(stubs.writeText).toHaveBeenCalledWith(overlayUrl);
    if (by === "command") expect(stubs.copied).toEqual([overlayUrl]);
    if (by === "host") expect(stubs.execCommand).not.toHaveBeenCalled();
    // The hidden text area never stays behind.
    expect(document.querySelector("textarea")).toBeNull();
  });

  it("sends the recommended width as JSON and shows its number and accessible names", async () => {
    const user = userEvent.setup();
    const stubs = stubCopyRoutes({ hostStatus: 204, clipboard: "missing", command: false });
    mount();
    const group = view!.container.querySelector(".obs-size-fields")!;
    expect(group.getAttribute("aria-label")).toBe("推奨サイズ 幅600 高さ212");
    expect(sizeButton("width").querySelector("strong")!.textContent).toBe("600");
    expect(sizeButton("height").getAttribute("aria-label")).toBe("高さ 212 をコピー");
    await user.click(sizeButton("width"));
    await act(settle);
    expect(stubs.fetch).toHaveBeenCalledWith("/api/copy-obs-size", {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ value: 600 }),
    });
    expect(liveText("width")).toBe("幅をコピーしました");
  });

  it("shows a failure everywhere for 1800 ms, in English, then the copy symbol again", async () => {
    window.localStorage.setItem(interfaceLanguageStorageKey, "en");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    stubCopyRoutes({ hostStatus: "unreachable", clipboard: "missing", command: false });
    mount();
    expect(sizeButton("width").title).toBe("Copy width 600");
    // Under fake timers a direct click: the user-event pointer steps wait on real ones.
    fireEvent.click(sizeButton("width"));
    await act(settle);
    expect(indicator("width")).toBe("copy-indicator copy-indicator-failed");
    expect(liveText("width")).toBe("Could not copy width");
    act(() => vi.advanceTimersByTime(1799));
    expect(liveText("width")).toBe("Could not copy width");
    act(() => vi.advanceTimersByTime(1));
    expect(indicator("width")).toBe("copy-indicator copy-indicator-idle");
    expect(liveText("width")).toBe("");
  });

  it("lets a quick height copy replace the width's result, cleared by the width's reset", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    stubCopyRoutes({ hostStatus: 200, clipboard: "missing", command: false });
    mount();
    fireEvent.click(sizeButton("width"));
    await act(settle);
    act(() => vi.advanceTimersByTime(1000));
    fireEvent.click(sizeButton("height"));
    await act(settle);
    expect(indicator("width")).toBe("copy-indicator copy-indicator-idle");
    expect(liveText("height")).toBe("高さをコピーしました");
    act(() => vi.advanceTimersByTime(800));
    expect(indicator("height")).toBe("copy-indicator copy-indicator-idle");
    expect(liveText("height")).toBe("");
  });
});

describe("app settings", () => {
  it.each([
    ["dark", "dark", true],
    ["light", "light", false],
    ["", "light", false],
  ])("stored theme %j starts %s and the options switch it", async (stored, start, darkPressed) => {
    const user = userEvent.setup();
    window.localStorage.setItem(themeStorageKey, stored);
    vi.stubGlobal("matchMedia", () => ({ matches: false }));
    const container = mount();
    expect(document.documentElement.getAttribute("data-theme")).toBe(start);
    expect(window.localStorage.getItem(themeStorageKey)).toBe(start);
    const [light, dark] = container.querySelectorAll(".theme-options button");
    expect(dark.getAttribute("aria-pressed")).toBe(String(darkPressed));
    await user.click(darkPressed ? light : dark);
    const next = darkPressed ? "light" : "dark";
    expect(document.documentElement.getAttribute("data-theme")).toBe(next);
    expect(window.localStorage.getItem(themeStorageKey)).toBe(next);
  });

  it("closes on a press outside, stays open on a press inside", () => {
    const container = mount();
    const details = container.querySelector<HTMLDetailsElement>(".app-settings")!;
    details.open = true;
    const press = (target: Element) =>
      act(() => {
        target.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
      });
    press(container.querySelector(".theme-options button")!);
    expect(details.open).toBe(true);
    press(container.querySelector(".control-stand-in")!);
    expect(details.open).toBe(false);
  });

  it("switches every text of the frame to English and stores the choice", async () => {
    const user = userEvent.setup();
    const container = mount();
    expect(container.querySelector(".header-obs-button")!.textContent).toBe("OBSへ追加");
    await user.selectOptions(container.querySelector(".app-settings select")!, "en");
    expect(container.querySelector(".header-obs-button")!.textContent).toBe("Add to OBS");
    expect(container.querySelector(".obs-dialog h2")!.textContent).toBe(
      "Add the stream board to OBS",
    );
    expect(container.querySelector(".beta-badge")!.textContent).toBe("Beta");
    expect(window.localStorage.getItem(interfaceLanguageStorageKey)).toBe("en");
  });
});

describe("guided tour", () => {
  async function frames(count = 3) {
    for (let i = 0; i < count; i += 1) {
      await act(async () => {
        await new Promise((done) => requestAnimationFrame(() => done(undefined)));
      });
    }
  }

  it("shows while the key is empty, and Escape stores it as done", async () => {
    window.localStorage.removeItem(guidedTourStorageKey);
    const container = mount();
    await frames();
    expect(container.querySelector(".guided-tour #guided-tour-title")!.textContent).toBe(
      "学習と休憩を切り替える",
    );
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    expect(container.querySelector(".guided-tour")).toBeNull();
    expect(window.localStorage.getItem(guidedTourStorageKey)).toBe("completed");
  });

  it("replays from the settings without touching the stored value", async () => {
    const user = userEvent.setup();
    const container = mount();
    await frames();
    expect(container.querySelector(".guided-tour")).toBeNull();
    const details = container.querySelector<HTMLDetailsElement>(".app-settings")!;
    details.open = true;
    await user.click(container.querySelector(".guided-tour-replay")!);
    expect(details.open).toBe(false);
    await frames();
    expect(container.querySelector(".guided-tour-progress")!.getAttribute("aria-label")).toBe(
      "4件中1件目",
    );
    expect(window.localStorage.getItem(guidedTourStorageKey)).toBe("completed");
  });
});
