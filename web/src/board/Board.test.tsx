// @vitest-environment jsdom
import { cleanup, render as renderView } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { SessionRecord, StateDocument } from "../document/types";
import { localDayKey, checkpointSession } from "../session";
import { Board } from "./Board";
import { holdDateAt } from "../testing/fixedDate";
import { documentWith } from "../testing/sessionDocuments";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const now = new Date(2026, 6, 15, 12, 0, 0).getTime();

holdDateAt(now);

afterEach(cleanup);

function render(doc: StateDocument, session?: SessionRecord): HTMLElement {
  const { container } = renderView(
    <Board state={doc} session={session ?? checkpointSession(doc.session, now)} now={now} />,
  );
  return container.firstElementChild as HTMLElement;
}

function rowWidgets(board: HTMLElement, row: string): string[] {
  return [...board.querySelectorAll(`.${row} > article`)].map((a) =>
    a.getAttribute("data-widget")!,
  );
}

const text = (board: HTMLElement, selector: string) =>
  board.querySelector(selector)?.textContent ?? null;

function visibleWidgets(ids: string[]): Record<string, unknown> {
  const all = ["state", "timer", "message", "offstream", "note", "session", "today", "streaks"];
  const slots = ["metric4", "metric5", "metric6", "metric7"];
  return { widgets: [...all, ...slots].map((id) => ({ id, visible: ids.includes(id) })) };
}

describe("Board on the host's default document", () => {
  it("renders the idle board with its rows, classes and texts", () => {
    const board = render(documentWith({}, now));
    expect(board.className).toBe(
      "board board-horizontal board-lang-ja board-font-sans board-translucent " +
        "board-has-auxiliary-row board-auxiliary-rows-1",
    );
    expect(board.getAttribute("aria-label")).toBe("視聴者向け表示");
    expect(board.getAttribute("style")).toContain("--board-bg: rgba(0, 0, 0, 0.62)");
    expect(board.getAttribute("style")).toContain("--board-subtext: rgba(163, 163, 163, 1)");
    expect([...board.children].map((c) => c.className)).toEqual([
      "board-row board-main-row",
      "board-row board-metrics-row",
      "board-auxiliary-rows",
    ]);
    expect(rowWidgets(board, "board-main-row")).toEqual(["state", "timer", "message"]);
    expect(text(board, ".widget-state .board-state > span")).toBe("待機中");
    expect(text(board, ".board-timer > span:first-child")).toBe("00");
    expect(text(board, ".board-timer > span:last-child")).toBe(":00");
    expect(text(board, ".board-message")).toBe("まもなく学習を始めます。");
    expect(
      [...board.querySelectorAll(".board-metrics-row .board-metric")].map((m) => m.textContent),
    ).toEqual(["開始後0:00", "今日0:00"]);
    expect(board.querySelector(".board-supplement-row")!.className).toBe(
      "board-row board-note-row board-supplement-row",
    );
    expect(rowWidgets(board, "board-supplement-row")).toEqual(["streaks"]);
    expect(text(board, ".board-streak > span")).toBe("筋トレ");
    expect(text(board, ".board-streak > strong")).toBe("0回");
    expect(board.querySelector(".widget-offstream")).toBeNull();
    expect(board.querySelector(".board-note-row-note")).toBeNull();
  });

  it("renders every widget as an article with its content span", () => {
    const board = render(documentWith({}, now));
    for (const article of board.querySelectorAll("article")) {
      const id = article.getAttribute("data-widget");
      expect(article.className).toBe(`board-widget widget-${id}`);
      expect(article.children).toHaveLength(1);
      expect(article.firstElementChild!.className).toBe("widget-content");
    }
  });

  it("uses the English texts for the viewer language en", () => {
    const board = render(documentWith({ settings: { language: "en" } }, now));
    expect(board.className).toContain("board-lang-en");
    expect(board.getAttribute("aria-label")).toBe("Viewer display");
    expect(text(board, ".board-state")).toBe("Ready");
    expect(text(board, ".board-streak > span")).toBe("Workout");
    expect(text(board, ".board-streak > strong")).toBe("0 times");
    expect(
      [...board.querySelectorAll(".board-metrics-row .board-metric > span")].map(
        (s) => s.textContent,
      ),
    ).toEqual(["Since start", "Today"]);
  });
});

describe("Board phases and timer", () => {
  const running = (phase: string, leftMs: number) => ({
    phase,
    tracking: phase === "study",
    phaseStartedAt: now - 1000,
    phaseEndsAt: now + leftMs,
    lastCheckpointAt: now,
  });

  it.each([
    ["study with 25 minutes", running("study", 1_500_000), "学習中", "25", ":00", false, "study"],
    ["break with 3,599 s", running("break", 3_599_000), "休憩中", "59", ":59", false, "break"],
    ["study with 3,600 s", running("study", 3_600_000), "学習中", "1:00", ":00", true, "study"],
    ["study with 1:05:09", running("study", 3_909_000), "学習中", "1:05", ":09", true, "study"],
    [
      "a paused study",
      {
        phase: "study",
        phaseStartedAt: now - 1000,
        pausedRemainingSeconds: 125,
        pauseReason: "manual",
      },
      "停止中",
      "02",
      ":05",
      false,
      "paused",
    ],
    [
      "a completed study interval",
      { phase: "study", phaseStartedAt: now - 1000, intervalCompleted: true },
      "学習終了",
      "00",
      ":00",
      false,
      "study",
    ],
    [
      "a running phase past its end",
      { ...running("break", -5000), lastCheckpointAt: now - 10_000 },
      "休憩中",
      "00",
      ":00",
      false,
      "break",
    ],
  ] as const)("%s", (_case, session, label, head, tail, long, messageKey) => {
    const doc = documentWith({ session }, now);
    const board = render(doc);
    expect(text(board, ".board-state")).toBe(label);
    expect(text(board, ".board-timer > span:first-child")).toBe(head);
    expect(text(board, ".board-timer > span:last-child")).toBe(tail);
    expect(board.querySelector(".board-timer")!.classList.contains("is-long")).toBe(long);
    expect(text(board, ".board-message")).toBe(doc.settings.messages[messageKey]);
  });

  it("shows Paused in English for a paused break", () => {
    const board = render(
      documentWith(
        {
          settings: { language: "en" },
          session: {
            phase: "break",
            phaseStartedAt: now,
            pausedRemainingSeconds: 5,
            pauseReason: "voice",
          },
        },
        now,
      ),
    );
    expect(text(board, ".board-state")).toBe("Paused");
  });
});

describe("Board widget selection", () => {
  it.each([
    [
      "a note of blanks hides the note row",
      { note: "   " },
      {},
      { aux: 1, supplement: ["streaks"], note: false },
    ],
    [
      "a note adds the note row",
      { note: "  数学の復習  " },
      {},
      { aux: 2, supplement: ["streaks"], note: true },
    ],
    [
      "off-stream time shows before the custom items",
      {},
      { offstreamTodaySeconds: 1800 },
      { aux: 1, supplement: ["offstream", "streaks"], note: false },
    ],
    [
      "no visible custom item hides its slot and the supplement row",
      { streaks: [{ id: "a", name: "x", kind: "count", count: 1, unit: "u", visible: false }] },
      {},
      { aux: 0, supplement: [], note: false },
    ],
  ])("%s", (_case, settings, session, expected) => {
    const board = render(documentWith({ settings, session }, now));
    if (expected.aux === 0) {
      expect(board.className).not.toContain("board-has-auxiliary-row");
      expect(board.querySelector(".board-auxiliary-rows")).toBeNull();
    } else {
      expect(board.className).toContain(
        `board-has-auxiliary-row board-auxiliary-rows-${expected.aux}`,
      );
    }
    expect(rowWidgets(board, "board-supplement-row")).toEqual(expected.supplement);
    expect(board.querySelector(".board-note-row-note") !== null).toBe(expected.note);
    if (expected.note) expect(text(board, ".board-note")).toBe("数学の復習");
  });

  it("marks the main-row widgets that are hidden", () => {
    const board = render(documentWith({ settings: visibleWidgets(["message", "today"]) }, now));
    expect(board.className).toContain("board-no-state board-no-timer");
    expect(board.className).not.toContain("board-no-message");
    expect(rowWidgets(board, "board-main-row")).toEqual(["message"]);
  });

  it("renders an empty box when every widget is hidden", () => {
    const board = render(documentWith({ settings: visibleWidgets([]) }, now));
    expect(board.children).toHaveLength(0);
    expect(board.className).toContain("board-no-state board-no-timer board-no-message");
  });

  it("keeps an empty message widget", () => {
    const doc = documentWith({}, now);
    const board = render({
      ...doc,
      settings: { ...doc.settings, messages: { ...doc.settings.messages, idle: "" } },
    });
    expect(rowWidgets(board, "board-main-row")).toEqual(["state", "timer", "message"]);
  });

  it("sorts widgets canonically and metric slots by their kind", () => {
    const board = render(
      documentWith(
        {
          settings: {
            metricKinds: { session: "week", metric4: "session" },
            widgets: [
              { id: "metric4", visible: true },
              { id: "today", visible: true },
              { id: "session", visible: true },
              { id: "timer", visible: true },
              { id: "bogus", visible: true },
              { id: "state", visible: true },
              ...["message", "offstream", "note", "streaks"].map((id) => ({ id, visible: false })),
            ],
          },
        },
        now,
      ),
    );
    expect(rowWidgets(board, "board-main-row")).toEqual(["state", "timer"]);
    expect(rowWidgets(board, "board-metrics-row")).toEqual(["metric4", "today", "session"]);
    expect(
      [...board.querySelectorAll(".board-metrics-row .board-metric > span")].map(
        (s) => s.textContent,
      ),
    ).toEqual(["開始後", "今日", "今週"]);
    expect(board.querySelector('[data-widget="bogus"]')).toBeNull();
  });

  it("puts the custom items of a moved slot into the supplement row", () => {
    const board = render(
      documentWith(
        {
          settings: {
            metricKinds: { streaks: "total", metric7: "streaks" },
            widgets: visibleWidgets(["streaks", "metric7"]).widgets,
          },
        },
        now,
      ),
    );
    expect(rowWidgets(board, "board-metrics-row")).toEqual(["streaks"]);
    expect(rowWidgets(board, "board-supplement-row")).toEqual(["metric7"]);
    expect(text(board, ".board-streak > span")).toBe("筋トレ");
  });
});

describe("Board figures", () => {
  const day = localDayKey(now);

  it.each([
    [0, false, "0:00", null],
    [360_000, false, "100:00", "is-long"],
    [36_000_000, false, "10,000:00", "is-very-long"],
    [3_600_000_000, false, "1,000,000:00", "is-very-long"],
    [3_725, true, "1:02:05", null],
    [360_000, true, "100:00:00", "is-long"],
  ])("%s seconds with seconds %s read %s", (seconds, withSeconds, expected, length) => {
    const board = render(
      documentWith(
        {
          settings: { showMetricSeconds: withSeconds },
          session: {
            totalSeconds: seconds,
            todaySeconds: seconds,
            dayKey: day,
            dailySeconds: { [day]: seconds },
          },
        },
        now,
      ),
    );
    const metric = board.querySelector('[data-widget="today"] .board-metric')!;
    expect(metric.classList.contains("with-seconds")).toBe(withSeconds);
    expect(metric.textContent).toBe("今日" + expected);
    if (withSeconds) {
      const time = metric.querySelector(".board-metric-time")!;
      expect(time.className).toBe(length ? `board-metric-time ${length}` : "board-metric-time");
      expect(time.querySelector("small")!.textContent).toBe(expected.slice(-3));
    } else {
      expect(metric.querySelector("strong")!.getAttribute("class")).toBe(length);
    }
  });

  it("advances the session figure of a running study by the clock", () => {
    const doc = documentWith(
      {
        session: {
          phase: "study",
          tracking: true,
          phaseStartedAt: now - 600_000,
          phaseEndsAt: now + 600_000,
          lastCheckpointAt: now - 125_000,
          sessionSeconds: 60,
          dayKey: day,
        },
      },
      now,
    );
    const board = render(doc);
    expect(text(board, '[data-widget="session"] .board-metric > strong')).toBe("0:03");
  });

  it("shows today's off-stream time with its label", () => {
    const board = render(
      documentWith(
        {
          settings: { language: "en", showMetricSeconds: true },
          session: { offstreamTodaySeconds: 5400, todaySeconds: 5400, dayKey: day },
        },
        now,
      ),
    );
    expect(text(board, ".board-offstream")).toBe("Off-stream study1:30:00");
  });

  const tomorrow = localDayKey(now + 86_400_000);
  const yesterday = localDayKey(now - 86_400_000);
  it.each([
    [
      "a count in English",
      "en",
      { kind: "count", count: 1234.9, unit: "reps" },
      "Item",
      "1,234 reps",
    ],
    ["a count in Japanese", "ja", { kind: "count", count: 1234.9, unit: "回" }, "Item", "1,234回"],
    ["a count under a thousand", "en", { kind: "count", count: 999, unit: "x" }, "Item", "999 x"],
    [
      "a count in millions",
      "ja",
      { kind: "count", count: 1234567, unit: "回" },
      "Item",
      "1,234,567回",
    ],
    [
      "a count too large for plain digits",
      "en",
      { kind: "count", count: 1e21, unit: "x" },
      "Item",
      "1,000,000,000,000,000,000,000 x",
    ],
    ["a negative count", "ja", { kind: "count", count: -3, unit: "回" }, "Item", "0回"],
    ["a count without a count", "en", { kind: "count", unit: "x" }, "Item", "0 x"],
    ["an empty unit (en)", "en", { kind: "count", count: 2, unit: "" }, "Item", "2 times"],
    ["an empty unit (ja)", "ja", { kind: "count", count: 2, unit: "" }, "Item", "2回"],
    ["an empty name (en)", "en", { name: "", kind: "count", count: 1, unit: "x" }, "Streak", "1 x"],
    [
      "an empty name (ja)",
      "ja",
      { name: "", kind: "count", count: 1, unit: "x" },
      "カスタム項目",
      "1x",
    ],
    ["a run starting tomorrow (ja)", "ja", { startedOn: tomorrow }, "Item", "開始前"],
    [
      "a run starting tomorrow (en)",
      "en",
      { kind: "days", startedOn: tomorrow },
      "Item",
      "Starts soon",
    ],
    ["a run of one day (en)", "en", { startedOn: yesterday }, "Item", "1 days"],
    ["a run of one day (ja)", "ja", { startedOn: yesterday, dayMode: "all" }, "Item", "1日"],
    ["a run without a start date", "ja", {}, "Item", "0日"],
  ])("custom item: %s", (_case, language, item, name, value) => {
    const board = render(
      documentWith(
        {
          settings: { language, streaks: [{ id: "i", name: "Item", visible: true, ...item }] },
        },
        now,
      ),
    );
    expect(text(board, ".board-streak > span")).toBe(name);
    expect(text(board, ".board-streak > strong")).toBe(value);
  });

  it("lists the visible custom items in stored order", () => {
    const item = (id: string, visible: boolean) => ({
      id,
      name: id,
      kind: "count",
      count: 1,
      unit: "",
      visible,
    });
    const board = render(
      documentWith(
        { settings: { streaks: [item("b", true), item("a", false), item("c", true)] } },
        now,
      ),
    );
    expect([...board.querySelectorAll(".board-streak > span")].map((s) => s.textContent)).toEqual([
      "b",
      "c",
    ]);
  });
});

describe("Board root classes and colours", () => {
  it.each([
    [{ backgroundOpacity: 1 }, false],
    [{ backgroundOpacity: 0 }, false],
    [{ backgroundOpacity: 0.5 }, true],
    [{ backgroundOpacity: 1.2 }, false],
  ])("%o translucent %s", (settings, translucent) => {
    const board = render(documentWith({ settings }, now));
    expect(board.classList.contains("board-translucent")).toBe(translucent);
  });

  it.each([
    ["sans", "board-font-sans"],
    ["system", "board-font-system"],
    ["serif", "board-font-modern"],
    ["comic", "board-font-sans"],
  ])("board font %s gives %s", (boardFont, expected) => {
    const doc = documentWith({ settings: { layout: "vertical" } }, now);
    const board = render({ ...doc, settings: { ...doc.settings, boardFont: boardFont as "sans" } });
    expect(board.className).toContain(`board-vertical board-lang-ja ${expected}`);
  });

  it("reads missing opacities and a missing secondary colour from the main text", () => {
    const doc = documentWith({}, now);
    const settings = {
      ...doc.settings,
      textColor: "#abc",
      secondaryTextColor: undefined,
    } as Record<string, unknown>;
    delete settings.textOpacity;
    delete settings.secondaryTextOpacity;
    const board = render({ ...doc, settings } as unknown as StateDocument);
    expect(board.style.getPropertyValue("--board-text")).toBe("rgba(170, 187, 204, 1)");
    expect(board.style.getPropertyValue("--board-subtext")).toBe("rgba(170, 187, 204, 1)");
  });
});
