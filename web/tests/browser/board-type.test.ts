import { beforeAll, describe, expect, it } from "vitest";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { getDocument, putDocument, type Json } from "./support/documents";
import { openOverlay } from "./support/pages";
import { localDayKey } from "../../src/session";

const running = hostAndBrowser();
let hostDefault: Json;

beforeAll(async () => {
  hostDefault = await getDocument();
});

const primary = "rgb(255, 255, 255)";
const secondary = "rgb(163, 163, 163)";

// One row per element of the board's type table: the selector, then size (horizontal,
// vertical), weight, line height and letter spacing as factors of the element's own size (null:
// not fixed) and colour.
const typeRows: [string, string, number, number, number, number | null, number | null, string][] = [
  ["state label", ".board-state > span", 13, 14, 600, 1.25, 0, primary],
  ["timer head", ".board-timer > span:first-child", 30, 50, 600, 1, -0.04, primary],
  ["timer tail", ".board-timer > span:last-child", 19, 31, 600, 1, -0.04, secondary],
  ["message", ".board-message", 13, 14, 400, 1.5, null, secondary],
  ["note", ".board-note", 12, 12, 400, 1.625, null, secondary],
  ["metric label", ".board-metrics-row .board-metric > span", 12, 13, 500, null, null, secondary],
  ["metric value", ".board-metrics-row .board-metric > strong", 12, 13, 500, 1, 0, primary],
  ["custom-item name", ".board-streak > span", 12, 13, 500, null, null, secondary],
  ["custom-item value", ".board-streak > strong", 12, 13, 500, 1, 0, primary],
  ["off-stream label", ".board-offstream > span", 12, 12, 500, null, null, secondary],
  ["off-stream time", ".board-offstream > strong", 12, 13, 500, 1, null, primary],
];

function boardWithEveryText(layout: string): Json {
  const doc = structuredClone(hostDefault);
  doc.session.dayKey = localDayKey(Date.now());
  doc.session.offstreamTodaySeconds = 1_800;
  Object.assign(doc.settings, { layout, note: "英単語を100個", backgroundOpacity: 1 });
  return doc;
}

describe("board type", () => {
  for (const [layout, width] of [
    ["horizontal", 600],
    ["vertical", 320],
  ] as const) {
    it(`sets every ${layout} text in its size, weight, line height, letter spacing and colour`, async () => {
      await putDocument(boardWithEveryText(layout));
      const page = await openOverlay(running.browser, "/overlay", { width, height: 600 });
      try {
        for (const [
          name,
          selector,
          horizontal,
          vertical,
          weight,
          lineHeight,
          spacing,
          colour,
        ] of typeRows) {
          const style = await page
            .locator(selector)
            .first()
            .evaluate((element) => {
              const computed = getComputedStyle(element);
              return {
                size: parseFloat(computed.fontSize),
                weight: Number(computed.fontWeight),
                lineHeight: parseFloat(computed.lineHeight),
                // "normal" is how the browser writes a spacing of 0.
                spacing:
                  computed.letterSpacing === "normal" ? 0 : parseFloat(computed.letterSpacing),
                colour: computed.color,
              };
            });
          const size = layout === "horizontal" ? horizontal : vertical;
          expect(style, name).toMatchObject({ size, weight, colour });
          if (lineHeight !== null) expect(style.lineHeight, name).toBeCloseTo(size * lineHeight, 3);
          if (spacing !== null) expect(style.spacing, name).toBeCloseTo(size * spacing, 3);
        }
      } finally {
        await page.context().close();
      }
    });
  }
});
