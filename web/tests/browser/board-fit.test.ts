import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { recommendedBoardSize } from "../../src/board/recommendedBoardSize";
import { normalizeDocument } from "../../src/document";
import { localDayKey } from "../../src/session";
import {
  allTwelveWidgets,
  defaultSetWithout,
  defaultWidgetSet,
} from "../../src/testing/boardSizeCases";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { getDocument, putDocument, type Json } from "./support/documents";
import { openOverlay } from "./support/pages";

// Boards at their fullest, rendered in the overlay at the size the OBS dialog recommends: nothing
// may reach outside that box, and no custom-item figure may be cut while its name can give way.
const running = hostAndBrowser();
let hostDefault: Json;

beforeAll(async () => {
  hostDefault = await getDocument();
});

const widgetSets: [string, string[]][] = [
  ["default set", defaultWidgetSet],
  ["all twelve", allTwelveWidgets],
  ["default set without message", defaultSetWithout("message")],
  ["default set without off-stream", defaultSetWithout("offstream")],
  ["default set without note", defaultSetWithout("note")],
  ["note and custom items", ["note", "streaks", "offstream"]],
];
const itemCounts = [0, 1, 2, 5, 10, 12];

// Names at the editor's 32-unit limit and realistic short ones, with the widest figures a day run
// or a count with an 8-unit unit gives.
const texts = {
  ja: {
    names: [
      "読書",
      "毎日の英単語アプリで覚えた単語と復習した回数の合計記録",
      "筋トレ",
      "資格試験の過去問を解いた年度数",
    ],
    unit: "コミット回数です",
    message: "集中しています。コメントは休憩中に読みます。".repeat(3),
    note: "今日の目標：英単語百個と数学の問題集二章、それから過去問を一年分。".repeat(3),
  },
  en: {
    names: [
      "Reading",
      "Vocabulary cards reviewed today!",
      "Workout",
      "Past exam papers solved, by year",
    ],
    unit: "commits",
    message: "Focusing now, comments are read during the break. Thanks! ".repeat(2),
    note: "Goal today: one hundred new words, two maths chapters and a past paper. ".repeat(2),
  },
};

function daysAgo(days: number): string {
  return localDayKey(Date.now() - days * 86_400_000);
}

function boardDocument(
  marker: string,
  board: { layout: string; font: string; language: "ja" | "en" },
  visible: string[],
  items: number,
  seconds: boolean,
): Json {
  const doc = structuredClone(hostDefault);
  const today = localDayKey(Date.now());
  const text = texts[board.language];
  Object.assign(doc.session, {
    sessionSeconds: 35_999,
    todaySeconds: 45_296,
    offstreamTodaySeconds: 36_000_000,
    totalSeconds: 36_000_000,
    dayKey: today,
    dailySeconds: { [today]: 45_296 },
  });
  const marked = (long: string, limit: number) => `${marker} ${long}`.slice(0, limit);
  Object.assign(doc.settings, {
    layout: board.layout,
    boardFont: board.font,
    language: board.language,
    showMetricSeconds: seconds,
    note: marked(text.note, 80),
    messages: Object.fromEntries(
      ["study", "paused", "break", "idle"].map((key) => [key, marked(text.message, 60)]),
    ),
    widgets: allTwelveWidgets.map((id) => ({ id, visible: visible.includes(id) })),
    streaks: Array.from({ length: items }, (_, i) =>
      i % 2 === 0
        ? {
            id: `run-${i}`,
            name: text.names[i % 4],
            kind: "days",
            startedOn: daysAgo(348),
            dayMode: "all",
            visible: true,
          }
        : {
            id: `count-${i}`,
            name: text.names[i % 4],
            kind: "count",
            count: 9_999_999,
            unit: text.unit,
            visible: true,
          },
    ),
  });
  return doc;
}

interface Measured {
  board: { width: number; height: number };
  outside: string[];
  cutValues: string[];
}

/** The board's box, every element that reaches past the viewport, and cut custom-item figures. */
function measure(page: Page): Promise<Measured> {
  return page.evaluate(() => {
    const board = document.querySelector(".board")!;
    const box = board.getBoundingClientRect();
    const name = (element: Element) =>
      `${element.tagName.toLowerCase()}.${[...element.classList].join(".")} "${element.textContent?.slice(0, 24)}"`;
    // The element that reaches furthest past the viewport, if any.
    let worst = { past: 0.01, what: "" };
    for (const element of [board, ...board.querySelectorAll("*")]) {
      const rect = element.getBoundingClientRect();
      if (rect.width === 0 && rect.height === 0) continue;
      const past = Math.max(rect.right - window.innerWidth, rect.bottom - window.innerHeight);
      if (past > worst.past) worst = { past, what: name(element) };
    }
    const outside = worst.what ? [`${worst.what} ${worst.past.toFixed(1)} px past the box`] : [];
    const cutValues: string[] = [];
    for (const item of board.querySelectorAll(".board-streak")) {
      const [label, value] = [item.children[0] as HTMLElement, item.children[1] as HTMLElement];
      if (value.scrollWidth > value.clientWidth && label.clientWidth > 0)
        cutValues.push(`"${value.textContent}" cut beside "${label.textContent}"`);
    }
    return { board: { width: box.width, height: box.height }, outside, cutValues };
  });
}

describe.each(["horizontal", "vertical"])("a %s board at its recommended size", (layout) => {
  describe.each(["sans", "system", "modern"])("in the %s font", (font) => {
    let page: Page;
    afterAll(async () => {
      await page?.context().close();
    });

    it.each(["ja", "en"] as const)(
      "for viewers in %s: every widget set, item count and seconds setting",
      async (language) => {
        page ??= await openOverlay(running.browser, "/overlay", {
          width: layout === "vertical" ? 320 : 600,
          height: 800,
        });
        const misfits: string[] = [];
        let count = 0;
        for (const [setName, visible] of widgetSets) {
          for (const items of itemCounts) {
            for (const seconds of [false, true]) {
              count += 1;
              const marker = `#${language}${count}`;
              const stored = await putDocument(
                boardDocument(marker, { layout, font, language }, visible, items, seconds),
              );
              const size = recommendedBoardSize(normalizeDocument(stored));
              await page.setViewportSize(size);
              await page.waitForFunction(
                (mark) =>
                  [...document.querySelectorAll(".board-message, .board-note")].some((text) =>
                    text.textContent?.startsWith(mark),
                  ),
                marker,
              );
              await page.evaluate(async () => {
                await document.fonts.ready;
                await new Promise((done) => requestAnimationFrame(() => done(undefined)));
                await document.fonts.ready;
              });
              const measured = await measure(page);
              const named = `${setName}, ${items} items, seconds ${seconds ? "on" : "off"}`;
              if (measured.board.width !== size.width)
                misfits.push(`${named}: board ${measured.board.width} px wide in ${size.width}`);
              for (const entry of [...measured.outside, ...measured.cutValues])
                misfits.push(`${named} at ${size.width} x ${size.height}: ${entry}`);
              if (measured.board.height > size.height)
                misfits.push(`${named}: board ${measured.board.height} px high in ${size.height}`);
            }
          }
        }
        expect(misfits).toEqual([]);
      },
      // Seventy-two boards, each stored, followed by the overlay and measured.
      180_000,
    );
  });
});
