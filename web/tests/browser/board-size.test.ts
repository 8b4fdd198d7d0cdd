import { beforeAll, describe, expect, it } from "vitest";
import { allTwelveWidgets, boardSizeCases } from "../../src/testing/boardSizeCases";
import { recommendedBoardSize } from "../../src/board/recommendedBoardSize";
import { normalizeDocument } from "../../src/document";
import { localDayKey } from "../../src/session";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { getDocument, putDocument, type Json } from "./support/documents";
import { openOverlay } from "./support/pages";

const running = hostAndBrowser();
let hostDefault: Json;

beforeAll(async () => {
  hostDefault = await getDocument();
});

// The sizing cases, each with everything its widgets can show: messages and note at their
// length limits (the clamp holds them), off-stream time today and short custom items, the
// kind the recommended size is made for.
const cases = boardSizeCases.map(([name, visible, items]) => [name, visible, items] as const);

const longMessage = "集中しています。コメントは休憩中に読みます。".repeat(3).slice(0, 60);
const longNote = "今日の目標：英単語百個と数学の問題集二章、それから過去問を一年分。"
  .repeat(3)
  .slice(0, 80);

function fullestDocument(layout: string, visible: string[], items: number): Json {
  const doc = structuredClone(hostDefault);
  const today = localDayKey(Date.now());
  Object.assign(doc.session, {
    todaySeconds: 45_296,
    offstreamTodaySeconds: 5_400,
    totalSeconds: 3_600_000,
    dayKey: today,
    dailySeconds: { [today]: 45_296 },
  });
  Object.assign(doc.settings, {
    layout,
    note: longNote,
    messages: { study: longMessage, paused: longMessage, break: longMessage, idle: longMessage },
    widgets: allTwelveWidgets.map((id) => ({ id, visible: visible.includes(id) })),
    streaks: Array.from({ length: items }, (_, i) => ({
      id: `item-${i}`,
      name: ["筋トレ", "読書", "英単語", "Anki", "音読"][i % 5],
      kind: "count",
      count: 12 + i,
      unit: "回",
      visible: true,
    })),
  });
  return doc;
}

describe("recommended Browser Source size", () => {
  for (const [layout, width] of [
    ["horizontal", 600],
    ["vertical", 320],
  ] as const) {
    it.each(cases)(`holds the ${layout} board: %s`, async (_case, visible, items) => {
      const stored = await putDocument(fullestDocument(layout, visible, items));
      const recommended = recommendedBoardSize(normalizeDocument(stored));
      expect(recommended.width).toBe(width);
      const page = await openOverlay(running.browser, "/overlay", { width, height: 800 });
      try {
        const measured = await page.locator(".board").evaluate((board) => {
          const rect = board.getBoundingClientRect();
          return { width: rect.width, height: rect.height };
        });
        expect(measured.width).toBe(width);
        expect(
          measured.height,
          `board ${measured.height}px high, recommended ${recommended.height}px`,
        ).toBeLessThanOrEqual(recommended.height);
      } finally {
        await page.context().close();
      }
    });
  }
});
