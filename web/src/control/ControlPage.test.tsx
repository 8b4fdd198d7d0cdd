// @vitest-environment jsdom
import { cleanup, render as renderView } from "@testing-library/react";
import { act, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { interfaceLanguageStorageKey } from "../config";
import type { SessionRecord, StateDocument } from "../document/types";
import {
  addStudyTime,
  applySessionChange,
  checkpointSession,
  finish,
  startBreak,
  startStudy,
  togglePause,
} from "../session";
import { intervalDurationPatch, mergeSettings } from "../store/edits";
import type { StoreActions } from "../store/storeEngine";
import { documentWith, local } from "../testing/sessionDocuments";
import { settle } from "../testing/settle";
import { I18nProvider } from "../ui";
import { ControlPage } from "./ControlPage";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const now = local(2026, 3, 10, 15, 0, 0);
const today = "2026-03-10";

let container: HTMLElement;
let calls: { name: string; args: unknown[] }[];

const sessionChanges = { startStudy, startBreak, togglePause, finish };

/**
 * The page over a live document: the actions and callbacks run the real session changes and
 * settings merges, and each call is recorded in order.
 */
function Harness({ initial }: { initial: StateDocument }) {
  const [doc, setDoc] = useState(initial);
  const record =
    (name: string, change: (doc: StateDocument, ...args: never[]) => StateDocument) =>
    (...args: unknown[]) => {
      calls.push({ name, args });
      setDoc((current) => change(current, ...(args as never[])));
    };
  const session = (name: keyof typeof sessionChanges) =>
    record(name, (d) => applySessionChange(d, sessionChanges[name], now));
  const actions = {
    startStudy: session("startStudy"),
    startBreak: session("startBreak"),
    togglePause: session("togglePause"),
    finish: session("finish"),
    addStudyTime: record("addStudyTime", (d, seconds: number) => addStudyTime(d, seconds, now)),
    prepareCompletionSound: record("prepareCompletionSound", (d) => d),
    previewCompletionSound: record("previewCompletionSound", (d) => d),
    pause: record("pause", (d) => d),
    resumeVoicePause: record("resumeVoicePause", (d) => d),
  } as StoreActions;
  return (
    <ControlPage
      state={doc}
      session={checkpointSession(doc.session, now)}
      now={now}
      actions={actions}
      patchSettings={record("patchSettings", mergeSettings)}
      setIntervalDuration={record("setIntervalDuration", (d, kind: string, seconds: number) =>
        mergeSettings(d, intervalDurationPatch(kind, seconds)),
      )}
      onEditBoard={() => calls.push({ name: "onEditBoard", args: [] })}
    />
  );
}

async function render(doc: StateDocument, language: "ja" | "en" = "ja") {
  window.localStorage.setItem(interfaceLanguageStorageKey, language);
  container = renderView(
    <I18nProvider>
      <Harness initial={doc} />
    </I18nProvider>,
  ).container;
  await act(settle);
}

const $ = <E extends Element = HTMLElement>(selector: string) => {
  const element = container.querySelector<E>(selector);
  if (!element) throw new Error(`no element matches ${selector}`);
  return element;
};
const text = (selector: string) => $(selector).textContent;
const buttonNamed = (name: string) => {
  const found = [...container.querySelectorAll("button")].find((b) => b.textContent === name);
  if (!found) throw new Error(`no button reads ${name}`);
  return found;
};

async function type(input: HTMLInputElement, value: string) {
  await act(async () => {
    input.focus();
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function press(input: HTMLInputElement, key: string) {
  await act(async () => {
    input.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  });
}

const click = (element: HTMLElement) => act(async () => element.click());
const names = () => calls.map((call) => call.name);

beforeEach(() => {
  calls = [];
  window.localStorage.clear();
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
});

const base = { dayKey: today, lastCheckpointAt: now, dailySeconds: {} };
const studyRunning: Partial<SessionRecord> = {
  ...base,
  phase: "study",
  tracking: true,
  phaseStartedAt: now - 300_000,
  phaseEndsAt: now + 1_500_000,
};

describe("phase controls by session state", () => {
  interface Case {
    name: string;
    session: Partial<SessionRecord>;
    status: string;
    paused: boolean;
    clock: string;
    study: [disabled: boolean, pressed: boolean];
    breakButton: [disabled: boolean, pressed: boolean];
    pauseLabel: string | null;
    end: boolean;
  }
  const cases: Case[] = [
    {
      name: "idle",
      session: { ...base, phase: "idle" },
      status: "待機中",
      paused: false,
      clock: "00:00",
      study: [false, false],
      breakButton: [true, false],
      pauseLabel: null,
      end: false,
    },
    {
      name: "study running",
      session: studyRunning,
      status: "学習中",
      paused: false,
      clock: "25:00",
      study: [true, true],
      breakButton: [false, false],
      pauseLabel: "一時停止",
      end: true,
    },
    {
      name: "study paused",
      session: {
        ...base,
        phase: "study",
        phaseEndsAt: null,
        pausedRemainingSeconds: 754,
        pauseReason: "manual",
      },
      status: "学習中停止中",
      paused: true,
      clock: "12:34",
      study: [true, false],
      breakButton: [false, false],
      pauseLabel: "再開",
      end: true,
    },
    {
      name: "break running over an hour",
      session: { ...base, phase: "break", phaseEndsAt: now + 3_723_000 },
      status: "休憩中",
      paused: false,
      clock: "1:02:03",
      study: [false, false],
      breakButton: [true, true],
      pauseLabel: "一時停止",
      end: true,
    },
    {
      name: "study ran out without automatic cycling",
      session: { ...base, phase: "study", intervalCompleted: true, phaseEndsAt: now - 5000 },
      status: "学習終了",
      paused: false,
      clock: "00:00",
      study: [false, false],
      breakButton: [false, false],
      pauseLabel: null,
      end: true,
    },
  ];

  it.each(cases)("$name", async (c) => {
    await render(documentWith({ session: c.session, settings: { autoCycleEnabled: false } }));
    expect(text(".phase-summary h1")).toBe(c.status);
    expect(container.querySelector(".phase-summary small") !== null).toBe(c.paused);
    expect(text(".control-clock strong")).toBe(c.clock);
    for (const [label, [disabled, pressed]] of [
      ["学習", c.study],
      ["休憩", c.breakButton],
    ] as const) {
      const button = buttonNamed(label);
      expect({
        label,
        disabled: button.disabled,
        pressed: button.getAttribute("aria-pressed"),
      }).toEqual({
        label,
        disabled,
        pressed: String(pressed),
      });
      expect(button.classList.contains("active")).toBe(pressed);
    }
    const pause = container.querySelector<HTMLButtonElement>(".tracking-action-button");
    expect(pause?.getAttribute("aria-label") ?? null).toBe(c.pauseLabel);
    if (pause) {
      expect(pause.getAttribute("aria-pressed")).toBe(String(c.paused));
      expect(pause.classList.contains("active")).toBe(c.paused);
    }
    expect(container.querySelector(".session-finish-button") !== null).toBe(c.end);
  });

  it("runs a study phase through pause, resume, break and end", async () => {
    await render(documentWith({ session: { ...base, phase: "idle" } }));
    await click(buttonNamed("学習"));
    expect(text(".phase-summary h1")).toBe("学習中");
    expect(text(".control-clock strong")).toBe("30:00");
    await click($(".tracking-action-button"));
    expect($(".tracking-action-button").getAttribute("aria-label")).toBe("再開");
    await click($(".tracking-action-button"));
    await click(buttonNamed("休憩"));
    expect(text(".phase-summary h1")).toBe("休憩中");
    expect(text(".control-clock strong")).toBe("10:00");
    await click(buttonNamed("タイマーを終了"));
    expect(text(".phase-summary h1")).toBe("待機中");
    expect(names()).toEqual(["startStudy", "togglePause", "togglePause", "startBreak", "finish"]);
  });
});

describe("figures", () => {
  it.each([
    ["ja", ["3時間5分", "1時間0分", "12時間0分"], ["開始後", "今日の合計", "累計"]],
    ["en", ["3h 5m", "1h 0m", "12h 0m"], ["Since start", "Today", "Total"]],
  ] as const)(
    "shows session, today and all-time totals in %s",
    async (language, figures, labels) => {
      await render(
        documentWith({
          session: {
            ...base,
            sessionSeconds: 3 * 3600 + 5 * 60 + 59,
            todaySeconds: 3600,
            totalSeconds: 12 * 3600,
            dailySeconds: { [today]: 3600 },
          },
        }),
        language,
      );
      const rows = [...container.querySelectorAll(".session-stat-row")];
      expect(rows.map((row) => row.querySelector("strong")!.textContent)).toEqual(figures);
      expect(rows.map((row) => row.querySelector("span")!.textContent)).toEqual(labels);
    },
  );

  it("shows English labels and status in the English UI", async () => {
    await render(documentWith({ session: studyRunning }), "en");
    expect(text(".phase-summary h1")).toBe("Studying");
    expect(text(".control-clock span")).toBe("Time left");
    expect(buttonNamed("End timer")).toBeTruthy();
    expect($(".tracking-action-button").getAttribute("aria-label")).toBe("Pause");
    expect($("[data-tour=offstream-study] input").getAttribute("aria-label")).toBe(
      "Off-stream study hours",
    );
  });
});

describe("off-stream study time", () => {
  const fields = () => [...container.querySelectorAll<HTMLInputElement>(".offstream-form input")];

  it("adds hours and minutes, clears the fields and shows the feedback for 1800 ms", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await render(documentWith({ session: { ...base } }));
    const [h, m] = fields();
    expect(text(".offstream-panel summary small")).toBe("今日の合計に反映");
    expect(buttonNamed("追加").disabled).toBe(true);
    await type(h, "1");
    await type(m, "30");
    await act(async () => $<HTMLFormElement>(".offstream-form").requestSubmit());
    expect(calls).toEqual([{ name: "addStudyTime", args: [5400] }]);
    expect(fields().map((f) => f.value)).toEqual(["0", "0"]);
    expect(buttonNamed("追加済み").disabled).toBe(true);
    expect(text(".offstream-panel summary small")).toBe("本日追加済み 1時間30分");
    expect(text(".session-stat-row:nth-of-type(2) strong")).toBe("1時間30分");
    await act(async () => vi.advanceTimersByTime(1799));
    expect(buttonNamed("追加済み")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1));
    expect(buttonNamed("追加")).toBeTruthy();
  });

  it("reads the summary in English", async () => {
    await render(documentWith({ session: { ...base, offstreamTodaySeconds: 5400 } }), "en");
    expect(text(".offstream-panel summary small")).toBe("Added today: 1h 30m");
  });

  it("subtracts at most today's off-stream time, without the form's checks", async () => {
    await render(
      documentWith({
        session: {
          ...base,
          todaySeconds: 7200,
          totalSeconds: 7200,
          offstreamTodaySeconds: 1200,
          dailySeconds: { [today]: 7200 },
        },
      }),
    );
    const [, m] = fields();
    await type(m, "75");
    await click(buttonNamed("差し引く"));
    expect(calls).toEqual([{ name: "addStudyTime", args: [-4500] }]);
    expect(buttonNamed("反映済み")).toBeTruthy();
    expect(text(".offstream-panel summary small")).toBe("今日の合計に反映");
    expect(text(".session-stat-row:nth-of-type(2) strong")).toBe("1時間40分");
  });

  it.each([
    ["no off-stream time today", 0, "1", "0", true],
    ["empty fields", 600, "0", "0", true],
    ["off-stream time today and a figure", 600, "0", "5", false],
  ])("subtract with %s", async (_name, offstreamToday, h, m, disabled) => {
    await render(documentWith({ session: { ...base, offstreamTodaySeconds: offstreamToday } }));
    const [hours, minutes] = fields();
    await type(hours, h);
    await type(minutes, m);
    expect(buttonNamed("差し引く").disabled).toBe(disabled);
  });

  it("puts 0 back into a field left empty", async () => {
    await render(documentWith({ session: { ...base } }));
    const [h] = fields();
    await type(h, "");
    expect(h.value).toBe("");
    await act(async () => h.blur());
    expect(h.value).toBe("0");
  });
});

describe("duration fields", () => {
  const studyField = () => $<HTMLInputElement>(".timer-interval-options .duration-clock-input");

  it.each<[string, string, string, number | null]>([
    ["25", "Enter", "00:25:00", 1500],
    ["1:30", "Enter", "00:01:30", 90],
    ["2:00:00", "Tab", "02:00:00", 7200],
    ["0:60", "Enter", "00:30:00", null],
    ["24:00:01", "Enter", "00:30:00", null],
    ["", "Enter", "00:30:00", null],
    ["5", "Escape", "00:30:00", null],
    ["30", "Enter", "00:30:00", null],
    ["x1２:3a0", "Enter", "00:01:30", 90],
  ])("typing %j then %s shows %s and stores %s", async (typed, key, shown, stored) => {
    await render(documentWith({ session: { ...base } }));
    const input = studyField();
    await type(input, typed);
    if (key === "Tab") await act(async () => input.blur());
    else await press(input, key);
    expect(document.activeElement).not.toBe(input);
    expect(input.value).toBe(shown);
    const expected =
      stored === null ? [] : [{ name: "setIntervalDuration", args: ["study", stored] }];
    expect(calls).toEqual(expected);
  });

  it("stores the break length with its own kind and keeps the other field", async () => {
    await render(documentWith({ session: { ...base } }));
    const [study, breakField] = [
      ...container.querySelectorAll<HTMLInputElement>(".duration-clock-input"),
    ];
    expect(breakField.value).toBe("00:10:00");
    expect(breakField.getAttribute("aria-label")).toBe("休憩 時間、分、秒");
    await type(breakField, "15");
    await press(breakField, "Enter");
    expect(calls).toEqual([{ name: "setIntervalDuration", args: ["break", 900] }]);
    expect([study.value, breakField.value]).toEqual(["00:30:00", "00:15:00"]);
  });
});

describe("end of a phase", () => {
  const checkbox = (index: number) =>
    container.querySelectorAll<HTMLInputElement>(".timer-end-group input[type=checkbox]")[index];

  it("unlocks the audio before switching sounds on, and only saves when switching off", async () => {
    await render(
      documentWith({
        session: { ...base },
        settings: { completionSoundEnabled: false, completionSound: "bell" },
      }),
    );
    const select = $<HTMLSelectElement>(".timer-sound-controls select");
    const preview = $<HTMLButtonElement>(".sound-preview-button");
    expect([select.disabled, preview.disabled]).toEqual([true, true]);
    await click(checkbox(1));
    expect(calls).toEqual([
      { name: "prepareCompletionSound", args: [] },
      { name: "patchSettings", args: [{ completionSoundEnabled: true }] },
    ]);
    expect([select.disabled, preview.disabled]).toEqual([false, false]);
    await click(preview);
    expect(calls.at(-1)).toEqual({ name: "previewCompletionSound", args: ["bell"] });
    calls = [];
    await click(checkbox(1));
    expect(calls).toEqual([{ name: "patchSettings", args: [{ completionSoundEnabled: false }] }]);
  });

  it("saves the chosen sound and the automatic cycle", async () => {
    await render(documentWith({ session: { ...base } }));
    expect(checkbox(0).checked).toBe(true);
    await click(checkbox(0));
    const select = $<HTMLSelectElement>(".timer-sound-controls select");
    expect(select.value).toBe("chime");
    await act(async () => {
      select.value = "beep";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(calls).toEqual([
      { name: "patchSettings", args: [{ autoCycleEnabled: false }] },
      { name: "patchSettings", args: [{ completionSound: "beep" }] },
    ]);
    expect(checkbox(0).checked).toBe(false);
  });
});
