// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { act, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { interfaceLanguageStorageKey } from "../config";
import type { Language, StateDocument } from "../document/types";
import { localDayKey } from "../session";
import { $, buttonWithText, byLabel, click, setValue } from "../testing/domQueries";
import { holdDateAt } from "../testing/fixedDate";
import { documentWith } from "../testing/sessionDocuments";
import { I18nProvider } from "../ui";
import { StreakEditor } from "./StreakEditor";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const now = new Date(2026, 6, 15, 12, 0, 0).getTime();

holdDateAt(now);
afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

interface Mounted {
  latest: () => StateDocument;
  el: HTMLElement;
}

/** The editor as the Content tab holds it: every edit goes through the page's patchState. */
function mount(initial: StateDocument, { language = "ja" }: { language?: Language } = {}): Mounted {
  window.localStorage.setItem(interfaceLanguageStorageKey, language);
  let current = initial;
  function Harness() {
    const [state, setState] = useState(initial);
    const patchState = (updater: (d: StateDocument) => StateDocument) => {
      current = updater(current);
      setState(current);
    };
    return <StreakEditor state={state} patchState={patchState} />;
  }
  const { container } = render(
    <I18nProvider>
      <Harness />
    </I18nProvider>,
  );
  return { latest: () => current, el: container };
}

describe("custom items", () => {
  const items = (page: Mounted) => page.latest().settings.streaks;
  const optionTexts = (page: Mounted, label = "編集する項目") =>
    [...byLabel<HTMLSelectElement>(page.el, label).options].map((o) => o.textContent);

  it("an empty list offers only the add button; adding selects a count item in the UI language", () => {
    const page = mount(documentWith({ settings: { streaks: [] } }, now), { language: "en" });
    expect(page.el.querySelector(".streak-selector-row select")).toBeNull();
    expect($(page.el, ".empty-settings").textContent).toBe(
      "No items yet. Select Add to create one.",
    );
    expect(page.el.querySelector(".streak-detail")).toBeNull();
    click(buttonWithText(page.el, "+ Add"));
    expect(items(page)).toHaveLength(1);
    expect(items(page)[0]).toMatchObject({
      name: "New item",
      kind: "count",
      count: 0,
      unit: "times",
    });
    expect(
      [...byLabel<HTMLSelectElement>(page.el, "Item to edit").options].map((o) => o.text),
    ).toEqual(["New item (0 times)"]);
  });

  it("kind switches keep the other kind's members, and weekdays store in ticking order", () => {
    const page = mount(documentWith({ settings: { streaks: [] } }, now));
    click(buttonWithText(page.el, "＋ 追加"));
    setValue(byLabel<HTMLInputElement>(page.el, "新しい項目の現在の数"), "-3");
    expect(items(page)[0].count).toBe(0);
    setValue(byLabel<HTMLInputElement>(page.el, "新しい項目の現在の数"), "2.5");
    expect(optionTexts(page)).toEqual(["新しい項目 (2回)"]);

    const kind = $<HTMLSelectElement>(page.el, ".streak-core-fields select");
    setValue(kind, "days");
    expect(items(page)[0]).toMatchObject({
      kind: "days",
      startedOn: localDayKey(now),
      dayMode: "all",
      count: 2.5,
      unit: "回",
    });
    const mode = $<HTMLSelectElement>(page.el, ".streak-day-fields select");
    setValue(mode, "custom");
    expect(items(page)[0].includedWeekdays).toBeUndefined();
    const picker = byLabel(page.el, "数える曜日");
    expect(picker.querySelectorAll("label.active")).toHaveLength(0);
    const day = (label: string) =>
      [...picker.querySelectorAll("label")]
        .find((l) => l.textContent === label)!
        .querySelector("input")!;
    click(day("日"));
    click(day("月"));
    expect(items(page)[0].includedWeekdays).toEqual([0, 1]);
    click(day("日"));
    click(day("月"));
    expect(items(page)[0].includedWeekdays).toEqual([]);

    setValue(kind, "count");
    expect(byLabel<HTMLInputElement>(page.el, "新しい項目の現在の数").value).toBe("2.5");
  });

  it("deleting asks first, and selects the first other item", () => {
    const streaks = ["a", "b", "c"].map((id) => ({
      id,
      name: ` ${id.toUpperCase()} `,
      kind: "count",
      count: 1,
      unit: "x",
      visible: true,
    }));
    const page = mount(documentWith({ settings: { streaks } }, now), { language: "en" });
    setValue(byLabel<HTMLSelectElement>(page.el, "Item to edit"), "b");
    click(buttonWithText(page.el, "Delete B"));
    expect($(page.el, "[role=alert] span").textContent).toBe("Delete “B”?");
    // Editing another field keeps the question open.
    setValue(byLabel<HTMLInputElement>(page.el, "Current value for  B "), "4");
    expect(page.el.querySelector("[role=alert]")).not.toBeNull();
    click(buttonWithText(page.el, "Cancel"));
    expect(items(page)).toHaveLength(3);
    click(buttonWithText(page.el, "Delete B"));
    click($(page.el, ".confirm-delete-button"));
    expect(items(page).map((i) => i.id)).toEqual(["a", "c"]);
    expect(byLabel<HTMLSelectElement>(page.el, "Item to edit").value).toBe("a");
    click(buttonWithText(page.el, "Delete A"));
    click($(page.el, ".confirm-delete-button"));
    expect(byLabel<HTMLSelectElement>(page.el, "Item to edit").value).toBe("c");
    click(buttonWithText(page.el, "Delete C"));
    click($(page.el, ".confirm-delete-button"));
    expect(items(page)).toEqual([]);
    expect(page.el.querySelector(".empty-settings")).not.toBeNull();
  });

  it("the default item reads Workout in English and a typed letter stores the shown name", () => {
    const page = mount(documentWith({}, now), { language: "en" });
    expect(optionTexts(page, "Item to edit")).toEqual(["Workout (0 times)"]);
    const name = $<HTMLInputElement>(page.el, ".streak-core-fields input");
    expect(name.value).toBe("Workout");
    const unit = $<HTMLInputElement>(page.el, ".count-fields input[type=text]");
    expect(unit.value).toBe("times");
    expect(byLabel<HTMLInputElement>(page.el, "Current value for Workout").value).toBe("0");
    setValue(unit, "timesx");
    expect(items(page)[0].unit).toBe("timesx");
    setValue(name, "Workouts");
    expect(items(page)[0].name).toBe("Workouts");
    expect(byLabel<HTMLInputElement>(page.el, "Current value for Workouts").value).toBe("0");
    click(byLabel(page.el, "hide Workouts"));
    expect(items(page)[0].visible).toBe(false);
  });

  it("a start date being typed is stored once it is a whole date, or when the field is left", () => {
    const streaks = [
      { id: "run", name: "Run", kind: "days", startedOn: "2024-05-01", visible: true },
    ];
    const page = mount(documentWith({ settings: { streaks } }, now));
    const date = $<HTMLInputElement>(page.el, ".streak-day-fields input[type=date]");
    act(() => date.focus());
    // The years a browser's date field passes through while "2025" is typed into it.
    for (const year of ["0002", "0020", "0202"]) {
      setValue(date, `${year}-05-01`);
      expect(date.value).toBe(`${year}-05-01`);
      expect(items(page)[0].startedOn).toBe("2024-05-01");
    }
    setValue(date, "2025-05-01");
    expect(items(page)[0].startedOn).toBe("2025-05-01");
    // Left half-typed, or emptied, the field stores what it holds.
    setValue(date, "0019-05-01");
    expect(items(page)[0].startedOn).toBe("2025-05-01");
    act(() => date.blur());
    expect(items(page)[0].startedOn).toBe("0019-05-01");
    act(() => date.focus());
    setValue(date, "");
    expect(items(page)[0].startedOn).toBe("0019-05-01");
    act(() => date.blur());
    expect(items(page)[0].startedOn).toBe("");
  });

  it("a question left open goes when another item is chosen or one is added", () => {
    const streaks = ["a", "b"].map((id) => ({
      id,
      name: id.toUpperCase(),
      kind: "count",
      count: 1,
      unit: "x",
      visible: true,
    }));
    const page = mount(documentWith({ settings: { streaks } }, now), { language: "en" });
    click(buttonWithText(page.el, "Delete A"));
    expect(page.el.querySelector("[role=alert]")).not.toBeNull();
    setValue(byLabel<HTMLSelectElement>(page.el, "Item to edit"), "b");
    expect(page.el.querySelector("[role=alert]")).toBeNull();
    click(buttonWithText(page.el, "Delete B"));
    expect($(page.el, "[role=alert] span").textContent).toBe("Delete “B”?");
    click(buttonWithText(page.el, "+ Add"));
    expect(page.el.querySelector("[role=alert]")).toBeNull();
    expect(buttonWithText(page.el, "Delete New item")).toBeTruthy();
    expect(page.latest().settings.streaks.map((i) => i.id)).toHaveLength(3);
  });
});
