import type { Page } from "playwright-core";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { getDocument, putDocument, type Json } from "./support/documents";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { misfitsIn, type Misfit } from "./support/layoutFit";
import { openControlWindow } from "./support/pages";

const running = hostAndBrowser();
let page: Page | undefined;
let defaults: Json;

// The window opens at the first size and cannot be made smaller than the second.
const windowSizes = [
  { name: "1120 x 720", viewport: { width: 1120, height: 720 } },
  { name: "520 x 480", viewport: { width: 520, height: 480 } },
];

beforeAll(async () => {
  defaults = await getDocument();
});

beforeEach(async () => {
  await page?.context().close();
  page = undefined;
  await putDocument(defaults);
});

async function open(language: "ja" | "en", viewport: { width: number; height: number }) {
  page = await openControlWindow(running.browser, { language, viewport });
  await page.evaluate(() => document.fonts.ready);
  return page;
}

interface Screen {
  name: string;
  root: string;
  /** Brings the screen on view, starting from the previous one. */
  show: (page: Page) => Promise<unknown>;
  firstOptionOnly?: string;
}

/** Shows each screen in turn and measures it once its fonts have applied. */
async function misfitsOf(page: Page, screens: Screen[]): Promise<Record<string, Misfit[]>> {
  const found: Record<string, Misfit[]> = {};
  for (const screen of screens) {
    await screen.show(page);
    await page.waitForSelector(screen.root);
    await page.evaluate(async () => {
      await document.fonts.ready;
      await new Promise((done) => requestAnimationFrame(() => done(undefined)));
      await document.fonts.ready;
    });
    found[screen.name] = await misfitsIn(page, screen.root, screen);
  }
  return found;
}

const allFit = (screens: Screen[]) => Object.fromEntries(screens.map(({ name }) => [name, []]));

const controlScreens: Screen[] = [
  {
    name: "control page, both panels open",
    root: ".app-shell",
    show: async (p) => {
      await p.locator(".offstream-panel > summary").click();
      await p.locator(".timer-settings-panel > summary").click();
    },
  },
  {
    name: "control page, studying",
    root: ".app-shell",
    show: (p) => p.locator(".phase-select-button").first().click(),
  },
  {
    name: "control page, paused",
    root: ".app-shell",
    show: (p) => p.locator(".tracking-action-button").click(),
  },
  {
    name: "control page, off-stream time added",
    root: ".app-shell",
    show: async (p) => {
      await p.locator(".offstream-field input").first().fill("1");
      await p.locator(".offstream-form-actions button").first().click();
    },
  },
  {
    name: "app settings",
    root: ".app-settings-popover",
    show: (p) => p.locator(".app-settings > summary").click(),
  },
  {
    name: "OBS dialog",
    root: ".obs-dialog",
    show: async (p) => {
      await p.locator(".app-settings > summary").click();
      await p.locator(".header-obs-button").click();
    },
  },
];

const editorScreens: Screen[] = [
  {
    name: "Content tab with a count item",
    root: ".editor-page",
    show: async (p) => {
      await p.locator(".board-edit-button").click();
      await p.waitForSelector(".editor-page");
      if (await p.locator(".preview-toggle-button").count())
        await p.locator(".preview-toggle-button").click();
    },
  },
  {
    name: "day item counting chosen days",
    root: ".custom-items-section",
    show: async (p) => {
      await p.locator(".streak-core-fields select").selectOption("days");
      await p.locator(".streak-day-fields select").selectOption("custom");
      await p.locator(".weekday-picker label").first().click();
    },
  },
  {
    name: "delete confirmation",
    root: ".custom-items-section",
    show: async (p) => {
      await p.locator(".streak-core-fields select").selectOption("count");
      await p.locator(".remove-streak-button").click();
    },
  },
  {
    name: "no custom items",
    root: ".custom-items-section",
    show: (p) => p.locator(".confirm-delete-button").click(),
  },
  {
    name: "Messages tab previewing the paused state",
    root: ".editor-page",
    firstOptionOnly: ".message-editor-footer select",
    show: async (p) => {
      await p.locator(".inspector-tabs button").nth(1).click();
      await p.locator(".message-state-grid button").nth(1).click();
    },
  },
  {
    name: "Layout tab",
    root: ".editor-page",
    show: (p) => p.locator(".inspector-tabs button").nth(2).click(),
  },
];

describe.each(windowSizes)("English texts fit their boxes at $name", ({ viewport }) => {
  it("on the control page, in the app settings and in the OBS dialog", async () => {
    const p = await open("en", viewport);
    expect(await misfitsOf(p, controlScreens)).toEqual(allFit(controlScreens));
  });

  it("on every tab of the board editor and in the custom-item editor", async () => {
    const p = await open("en", viewport);
    expect(await misfitsOf(p, editorScreens)).toEqual(allFit(editorScreens));
  });

  it("on every card of both guided tours", async () => {
    page = await openControlWindow(running.browser, { language: "en", viewport });
    const steps: Screen[] = [];
    const step = (tour: string, number: number, show: Screen["show"]) =>
      steps.push({ name: `${tour} step ${number}`, root: ".guided-tour-card", show });
    const next = (p: Page) => p.locator(".guided-tour-next").click();
    step("control", 1, async (p) => {
      await p.locator(".app-settings > summary").click();
      await p.locator(".guided-tour-replay").click();
    });
    for (const number of [2, 3, 4]) step("control", number, next);
    step("editor", 1, async (p) => {
      await p.locator(".guided-tour-next").click();
      await p.locator(".board-edit-button").click();
      await p.locator(".app-settings > summary").click();
      await p.locator(".guided-tour-replay").click();
    });
    for (const number of [2, 3, 4]) step("editor", number, next);
    expect(await misfitsOf(page, steps)).toEqual(allFit(steps));
  });
});

/** The columns and offsets of the boxes that the English layout widens, as the page lays them out. */
function touchedBoxes(p: Page) {
  return p.evaluate(() => {
    const columns = (selector: string) =>
      getComputedStyle(document.querySelector(selector)!)
        .gridTemplateColumns.split(" ")
        .map((width) => Math.round(parseFloat(width)));
    const within = (selector: string, container: string) => {
      const element = document.querySelector(selector)!;
      const outer = element.closest(container)!.getBoundingClientRect();
      const rect = element.getBoundingClientRect();
      return [rect.left - outer.left, rect.top - outer.top, rect.width, rect.height].map(
        Math.round,
      );
    };
    const shown = (selector: string) => document.querySelector(selector) !== null;
    return {
      ...(shown(".obs-dialog[open]") && {
        widthButton: columns(".obs-size-width"),
        heightButton: columns(".obs-size-height"),
      }),
      ...(shown(".streak-core-fields") && { itemFields: columns(".streak-core-fields") }),
      ...(shown(".color-control-row") && {
        colourRow: columns(".color-control-row"),
        resetButton: within(".color-reset-row .ui-button", ".color-settings-footer"),
        footer: within(".color-settings-footer", ".color-settings-footer"),
      }),
    };
  });
}

describe("the Japanese layout keeps its measures", () => {
  // Measured on the layout as it stood before the English rules were added.
  const japanese = [
    {
      viewport: windowSizes[0].viewport,
      obs: { widthButton: [30, 36, 16], heightButton: [30, 36, 16] },
      content: { itemFields: [186, 124] },
      layout: {
        colourRow: [70, 22, 151, 36],
        resetButton: [212, 18, 106, 30],
        footer: [0, 0, 318, 50],
      },
    },
    {
      viewport: windowSizes[1].viewport,
      obs: { widthButton: [30, 36, 16], heightButton: [30, 36, 16] },
      content: { itemFields: [268, 178] },
      layout: {
        colourRow: [70, 22, 287, 36],
        resetButton: [348, 18, 106, 30],
        footer: [0, 0, 454, 50],
      },
    },
  ];

  it.each(japanese)(
    "at $viewport.width x $viewport.height in the OBS dialog, the item fields and the colour section",
    async ({ viewport, obs, content, layout }) => {
      const p = await open("ja", viewport);
      await p.locator(".header-obs-button").click();
      expect(await touchedBoxes(p)).toEqual(obs);
      await p.keyboard.press("Escape");
      await p.locator(".board-edit-button").click();
      await p.waitForSelector(".streak-core-fields");
      expect(await touchedBoxes(p)).toEqual(content);
      await p.locator(".inspector-tabs button").nth(2).click();
      await p.waitForSelector(".color-control-row");
      expect(await touchedBoxes(p)).toEqual(layout);
    },
  );
});
