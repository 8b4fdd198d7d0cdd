// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Board } from "../board/Board";
import {
  editorPreviewStorageKey,
  guidedTourStorageKey,
  interfaceLanguageStorageKey,
} from "../config";
import { normalizeDocument } from "../document";
import type { StateDocument } from "../document/types";
import type { AppStore } from "../store/useAppState";
import { $, click } from "../testing/domQueries";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { pageDocumentCases, pageDocumentOf } from "../testing/pageDocuments";
import { I18nProvider } from "../ui";
import { AppShell } from "./AppShell";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const now = new Date(2026, 6, 20, 12, 0, 0).getTime();

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

// The document as the control window's edits left it.
let latest: StateDocument;
const written = () => latest;

function controlWindow(state: StateDocument) {
  latest = state;
  window.localStorage.setItem(interfaceLanguageStorageKey, "ja");
  window.localStorage.setItem(guidedTourStorageKey, "completed");
  window.localStorage.setItem(editorPreviewStorageKey, "open");
  const store: AppStore = {
    state,
    displaySession: state.session,
    now,
    update: vi.fn(),
    updateDeferred: (updater) => {
      latest = updater(latest);
    },
    actions: {} as AppStore["actions"],
  };
  return render(
    <I18nProvider>
      <AppShell store={store} />
    </I18nProvider>,
  ).container;
}

function board(state: StateDocument) {
  return render(
    <I18nProvider>
      <Board state={state} session={state.session} now={now} />
    </I18nProvider>,
  ).container;
}

describe("every document the page accepts renders every view", () => {
  const usable = pageDocumentCases.filter((c) => c.usable);
  it.each(usable.map((c) => [c.name, c] as const))("%s", (_name, testCase) => {
    const state = normalizeDocument(pageDocumentOf(testCase), now);
    expect(board(state).querySelector(".board")).not.toBeNull();
    cleanup();
    const page = controlWindow(state);
    expect(page.querySelector(".control-page")).not.toBeNull();
    click($(page, ".board-edit-button"));
    // The editor itself, not the control page it falls back to.
    expect(page.querySelector(".editor-page .streak-editor")).not.toBeNull();
    expect(page.querySelector(".editor-canvas .board")).not.toBeNull();
  });
});

describe("a visible member that is not a boolean", () => {
  // The board shows only what is visible as true; the editor must show the same.
  it.each([true, false, "false", "true", 1, 0, null])(
    "%j reads alike on the board and in the editor",
    (visible) => {
      const raw = hostDefaultDocument();
      raw.settings.streaks[0].visible = visible;
      const timer = raw.settings.widgets.find((w: { id: string }) => w.id === "timer");
      timer.visible = visible;
      const state = normalizeDocument(raw, now);

      const shown = board(state);
      const itemOnBoard = shown.querySelector(".board-streak") !== null;
      const timerOnBoard = shown.querySelector("[data-widget=timer]") !== null;
      expect(itemOnBoard).toBe(visible === true);
      expect(timerOnBoard).toBe(visible === true);
      cleanup();

      const page = controlWindow(state);
      click($(page, ".board-edit-button"));
      // The eye as drawn and as announced.
      const shows = (toggle: Element) => [
        toggle.classList.contains("visible"),
        toggle.getAttribute("aria-pressed") === "true",
      ];
      const itemToggle = $(page, ".streak-detail-heading .visibility-button");
      const timerToggle = $(page, '.visibility-list [aria-label^="残り時間を"]');
      expect(shows(itemToggle)).toEqual([itemOnBoard, itemOnBoard]);
      expect(shows(timerToggle)).toEqual([timerOnBoard, timerOnBoard]);
      // One press makes it show on the board, whatever it held.
      if (!itemOnBoard) {
        click(itemToggle);
        expect(written().settings.streaks[0].visible).toBe(true);
      }
    },
  );
});
