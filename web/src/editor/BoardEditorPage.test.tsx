// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { act, useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Board } from "../board/Board";
import { recommendedBoardSize } from "../board/recommendedBoardSize";
import { interfaceLanguageStorageKey, editorPreviewStorageKey } from "../config";
import type { Language, SessionRecord, StateDocument } from "../document/types";
import { checkpointSession, localDayKey } from "../session";
import { mergeSettings } from "../store/edits";
import { I18nProvider } from "../ui";
import { BoardEditorPage } from "./BoardEditorPage";
import { $, buttonWithText, byLabel, click, setValue } from "../testing/domQueries";
import { holdDateAt } from "../testing/fixedDate";
import { documentWith } from "../testing/sessionDocuments";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const now = new Date(2026, 6, 15, 12, 0, 0).getTime();

holdDateAt(now);

// A controllable "(min-width: 1120px)" query.
let wide = false;
const queryListeners = new Set<() => void>();
function setWide(value: boolean) {
  wide = value;
  act(() => queryListeners.forEach((listener) => listener()));
}
beforeEach(() => {
  wide = false;
  queryListeners.clear();
  window.localStorage.clear();
  window.matchMedia = ((query: string) => ({
    get matches() {
      return query === "(min-width: 1120px)" && wide;
    },
    media: query,
    addEventListener: (_: string, listener: () => void) => queryListeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => queryListeners.delete(listener),
  })) as unknown as typeof window.matchMedia;
});

afterEach(cleanup);

interface Mounted {
  latest: () => StateDocument;
  edits: () => number;
  setTour: (active: boolean) => void;
  el: HTMLElement;
}

function mount(
  initial: StateDocument,
  { language = "ja", tour = false }: { language?: Language; tour?: boolean } = {},
): Mounted {
  window.localStorage.setItem(interfaceLanguageStorageKey, language);
  let current = initial;
  let edits = 0;
  let setTourActive: (value: boolean) => void = () => {};
  function Harness() {
    const [state, setState] = useState(initial);
    const [tourActive, setTour] = useState(tour);
    setTourActive = setTour;
    const patchState = (updater: (d: StateDocument) => StateDocument) => {
      edits++;
      current = updater(current);
      setState(current);
    };
    const session: SessionRecord = checkpointSession(state.session, now);
    return (
      <BoardEditorPage
        state={state}
        session={session}
        now={now}
        patchState={patchState}
        patchSettings={(patch) => patchState((d) => mergeSettings(d, patch))}
        previewHeight={recommendedBoardSize(state).height}
        renderBoard={(shown) => <Board state={state} session={shown} now={now} />}
        tourActive={tourActive}
      />
    );
  }
  const { container } = render(
    <I18nProvider>
      <Harness />
    </I18nProvider>,
  );
  return {
    latest: () => current,
    edits: () => edits,
    setTour: (active) => act(() => setTourActive(active)),
    el: container,
  };
}

const widget = (state: StateDocument, id: string) =>
  state.settings.widgets.find((entry) => entry.id === id)?.visible;

describe("content tab", () => {
  it("metric rows flip the slot that holds their kind", () => {
    const page = mount(
      documentWith(
        {
          settings: {
            metricKinds: {
              session: "total",
              today: "today",
              streaks: "streaks",
              metric4: "week",
              metric5: "month",
              metric6: "year",
              metric7: "session",
            },
          },
        },
        now,
      ),
    );
    const before = page.latest();
    // metric7 starts hidden, so the session row reads hidden and the total row visible.
    expect(widget(before, "metric7")).toBe(false);
    click(byLabel(page.el, "開始後を表示する"));
    expect(widget(page.latest(), "metric7")).toBe(true);
    expect(widget(page.latest(), "session")).toBe(true);
    click(byLabel(page.el, "累計を非表示にする"));
    expect(widget(page.latest(), "session")).toBe(false);
    expect(page.latest().settings.metricKinds).toEqual(before.settings.metricKinds);
  });

  it.each<[Language, string, string]>([
    ["ja", "状態を非表示にする", "状態を表示する"],
    ["en", "hide Status", "show Status"],
  ])("main display toggles read and write visibility (%s UI)", (language, hide, show) => {
    const page = mount(documentWith({}, now), { language });
    const toggle = byLabel(page.el, hide);
    expect(toggle.getAttribute("aria-pressed")).toBe("true");
    expect(toggle.getAttribute("title")).toBe(hide);
    click(toggle);
    expect(widget(page.latest(), "state")).toBe(false);
    const shown = byLabel(page.el, show);
    expect(shown.getAttribute("aria-pressed")).toBe("false");
    expect(shown.querySelector(".visibility-slash")).not.toBeNull();
  });

  it("show seconds writes true from a document that lacks it; the language select writes language", () => {
    const initial = documentWith({}, now);
    delete (initial.settings as Partial<typeof initial.settings>).showMetricSeconds;
    const page = mount(initial);
    const box = $<HTMLInputElement>(page.el, ".metric-seconds-option input");
    expect(box.checked).toBe(false);
    click(box);
    expect(page.latest().settings.showMetricSeconds).toBe(true);
    setValue(byLabel<HTMLSelectElement>(page.el, "配信表示の言語"), "en");
    expect(page.latest().settings.language).toBe("en");
  });
});

describe("messages tab", () => {
  function openMessages(initial = documentWith({}, now), language: Language = "ja") {
    wide = true;
    const page = mount(initial, { language });
    click(buttonWithText(page.el, language === "en" ? "Messages" : "メッセージ"));
    return page;
  }

  it("stores tidied text but keeps the blanks the streamer is typing", () => {
    const page = openMessages();
    const field = byLabel<HTMLTextAreaElement>(page.el, "待機中の表示文");
    setValue(field, "Back  in\nfive ");
    expect(page.latest().settings.messages.idle).toBe("Back in five");
    expect(field.value).toBe("Back  in\nfive ");
    expect($(page.el, ".message-editor-footer small").textContent).toBe("12/60文字");
    act(() => field.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(field.value).toBe("Back in five");
    // The other messages stay as they were.
    expect(page.latest().settings.messages.study).toBe(
      documentWith({}, now).settings.messages.study,
    );
  });

  it("cuts pasted text at 60", () => {
    const page = openMessages();
    setValue(byLabel<HTMLTextAreaElement>(page.el, "待機中の表示文"), "あ".repeat(70));
    expect(page.latest().settings.messages.idle).toBe("あ".repeat(60));
  });

  it("templates follow the viewer language and store unchanged; the select resets", () => {
    const page = openMessages(documentWith({ settings: { language: "en" } }, now), "ja");
    click(buttonWithText(page.el, "学習中"));
    const select = byLabel<HTMLSelectElement>(page.el, "定型文から選ぶ");
    const options = [...select.options].map((o) => o.value);
    expect(options).toEqual([
      "",
      "Focusing now. I will read chat during the break.",
      "Study in progress. Thanks for cheering me on!",
    ]);
    setValue(select, options[2]);
    expect(page.latest().settings.messages.study).toBe(options[2]);
    expect(select.value).toBe("");
    expect(byLabel<HTMLTextAreaElement>(page.el, "学習中の表示文").value).toBe(options[2]);
  });

  it("starts on the live phase and previews the chosen phase only", () => {
    const initial = documentWith(
      {
        settings: { breakDurationSeconds: 300 },
        session: {
          phase: "break",
          phaseStartedAt: now - 100_000,
          phaseEndsAt: now + 100_000,
          lastCheckpointAt: now - 100_000,
          dayKey: localDayKey(now),
        },
      },
      now,
    );
    const page = openMessages(initial, "en");
    expect(buttonWithText(page.el, "On break").getAttribute("aria-pressed")).toBe("true");
    expect($(page.el, ".preview-card-heading span").textContent).toBe(
      "Previewing On break (preview only)",
    );
    expect($(page.el, ".board-timer").textContent).toBe("05:00");
    const edits = page.edits();
    click(buttonWithText(page.el, "Studying"));
    expect(page.edits()).toBe(edits);
    expect($(page.el, ".board-message").textContent).toBe(initial.settings.messages.study);
    // Back on the Content tab the live session shows.
    click(buttonWithText(page.el, "Content"));
    expect($(page.el, ".board-timer").textContent).toBe("01:40");
    expect($(page.el, ".preview-card-heading span").textContent).toBe("What appears in OBS");
  });

  it("the note stores at most 80 and toggles its widget", () => {
    const page = openMessages(documentWith({}, now), "en");
    setValue(byLabel<HTMLTextAreaElement>(page.el, "Persistent note"), "x".repeat(90));
    expect(page.latest().settings.note).toBe("x".repeat(80));
    expect($(page.el, ".character-count").textContent).toBe("80/80 characters");
    const before = widget(page.latest(), "note");
    click($(page.el, ".persistent-note-section .visibility-button"));
    expect(widget(page.latest(), "note")).toBe(!before);
  });
});

describe("preview panel and its stored choice", () => {
  it("a narrow first visit stores closed; the toggle opens and stores open", () => {
    const page = mount(documentWith({}, now));
    expect(window.localStorage.getItem(editorPreviewStorageKey)).toBe("closed");
    expect(page.el.querySelector(".editor-preview-panel")).toBeNull();
    expect($(page.el, "main").classList.contains("preview-hidden")).toBe(true);
    click(byLabel(page.el, "プレビューを表示"));
    expect(window.localStorage.getItem(editorPreviewStorageKey)).toBe("open");
    expect(page.el.querySelector("[data-tour=editor-preview]")).not.toBeNull();
    expect(byLabel(page.el, "プレビューを閉じる").getAttribute("aria-pressed")).toBe("true");
  });

  it("a wide window always shows the preview, without a toggle, and keeps the stored choice", () => {
    window.localStorage.setItem(editorPreviewStorageKey, "closed");
    wide = true;
    const page = mount(documentWith({}, now));
    expect(page.el.querySelector(".preview-toggle-button")).toBeNull();
    expect(page.el.querySelector(".editor-preview-panel")).not.toBeNull();
    expect(window.localStorage.getItem(editorPreviewStorageKey)).toBe("closed");
    setWide(false);
    expect(page.el.querySelector(".editor-preview-panel")).toBeNull();
    expect(page.el.querySelector(".preview-toggle-button")).not.toBeNull();
  });

  it("the tour forces the preview and the Content tab, and leaves the choice alone", () => {
    const page = mount(documentWith({}, now));
    click(buttonWithText(page.el, "レイアウト"));
    page.setTour(true);
    expect(page.el.querySelector(".editor-preview-panel")).not.toBeNull();
    expect(page.el.querySelector("[data-tour=editor-main-display]")).not.toBeNull();
    click(buttonWithText(page.el, "メッセージ"));
    expect(page.el.querySelector(".message-editor-box")).not.toBeNull();
    page.setTour(false);
    expect(page.el.querySelector(".editor-preview-panel")).toBeNull();
    expect(window.localStorage.getItem(editorPreviewStorageKey)).toBe("closed");
  });
});

describe("layout tab", () => {
  it("a stored serif font shows Modern; orientation and font write their members", () => {
    wide = true;
    const page = mount(documentWith({ settings: { boardFont: "serif" } }, now), { language: "en" });
    click(buttonWithText(page.el, "Layout"));
    expect($(page.el, ".font-option-modern").getAttribute("aria-pressed")).toBe("true");
    click(buttonWithText(page.el, "Vertical"));
    click($(page.el, ".font-option-system"));
    expect(page.latest().settings).toMatchObject({ layout: "vertical", boardFont: "system" });
    const canvas = $(page.el, ".editor-canvas");
    expect(canvas.classList.contains("preview-vertical")).toBe(true);
    expect(canvas.style.getPropertyValue("--board-preview-height")).toMatch(/^\d+px$/);
  });
});

describe("colour section", () => {
  function openColours(settings: Record<string, unknown> = {}, language: Language = "ja") {
    const page = mount(documentWith({ settings: settings }, now), { language });
    click(buttonWithText(page.el, language === "en" ? "Layout" : "レイアウト"));
    return page;
  }
  const selectedPreset = (el: HTMLElement) =>
    $(el, ".color-preset-group .ui-segmented-option.active").textContent;
  const figure = (el: HTMLElement) => $(el, ".color-accessibility-row p > span:nth-of-type(1)");

  it("the host's thin default board warns and shows Custom although stored dark", () => {
    const page = openColours({
      backgroundOpacity: 0.62,
      secondaryTextColor: "#a3a3a3",
      secondaryTextOpacity: 1,
      secondaryTextDefaultVersion: 4,
      boardAppearanceDefaultVersion: 3,
    });
    expect(page.latest().settings.colorPreset).toBe("dark");
    expect(page.latest().settings.backgroundOpacity).toBe(0.62);
    expect(selectedPreset(page.el)).toBe("カスタム");
    expect(figure(page.el).textContent).toBe("2.5:1 · AA未満");
    expect(figure(page.el).classList.contains("contrast-warning")).toBe(true);
  });

  it("presets, Custom, sliders and restore write what the streamer expects", () => {
    const page = openColours({ layout: "vertical" }, "en");
    click(buttonWithText(page.el, "Light"));
    expect(page.latest().settings).toMatchObject({
      colorPreset: "light",
      background: "#ffffff",
      backgroundOpacity: 0.82,
      secondaryTextColor: "#555555",
    });
    expect(figure(page.el).textContent).toBe("4.9:1 · AA");
    click(buttonWithText(page.el, "Custom"));
    expect(page.latest().settings).toMatchObject({ colorPreset: "custom", background: "#ffffff" });
    expect(selectedPreset(page.el)).toBe("Custom");

    click(buttonWithText(page.el, "Restore defaults"));
    expect(selectedPreset(page.el)).toBe("Dark");
    expect(figure(page.el).textContent).toBe("4.6:1 · AA");
    const slider = byLabel<HTMLInputElement>(page.el, "Background opacity");
    setValue(slider, "77");
    setValue(slider, "78");
    expect(page.latest().settings).toMatchObject({
      colorPreset: "custom",
      backgroundOpacity: 0.78,
    });
    expect(selectedPreset(page.el)).toBe("Custom");
    setValue(slider, "50");
    expect($(page.el, ".color-control-row output").textContent).toBe("50%");
    setValue(byLabel<HTMLInputElement>(page.el, "Secondary text color"), "#ffffff");
    expect(page.latest().settings.secondaryTextColor).toBe("#ffffff");

    click(buttonWithText(page.el, "Restore defaults"));
    expect(page.latest().settings).toMatchObject({
      colorPreset: "dark",
      background: "#000000",
      backgroundOpacity: 0.78,
      secondaryTextColor: "#a3a3a3",
      secondaryTextDefaultVersion: 4,
      boardAppearanceDefaultVersion: 3,
      layout: "vertical",
    });
  });
});
