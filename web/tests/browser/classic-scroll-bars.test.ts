import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow } from "./support/pages";

// A chromium that draws classic scroll bars, as the Windows app window does: they take room from
// the page and from every box that scrolls.
const running = hostAndBrowser({ scrollBars: true });
let page: Page | undefined;

afterEach(async () => {
  await page?.context().close();
  page = undefined;
});

describe("under classic scroll bars", () => {
  it("a drag on the OBS dialog's own scroll bar keeps the dialog open and scrolls it", async () => {
    page = await openControlWindow(running.browser, { viewport: { width: 520, height: 480 } });
    await page.locator(".header-obs-button").click();
    const dialog = page.locator("dialog.obs-dialog");
    await dialog.waitFor({ state: "visible" });
    const bar = await dialog.evaluate((element: HTMLElement) => ({
      width: element.offsetWidth - element.clientWidth - 2 * element.clientLeft,
      left: element.clientLeft + element.clientWidth,
      top: element.clientTop,
      height: element.clientHeight,
      content: element.scrollHeight,
    }));
    expect(bar.width, "the dialog draws a scroll bar of its own").toBeGreaterThan(0);
    expect(bar.content, "the dialog's content is taller than the dialog").toBeGreaterThan(
      bar.height,
    );
    // The thumb starts at the bar's top and is as long as the shown share of the content.
    const box = (await dialog.boundingBox())!;
    const x = box.x + bar.left + bar.width / 2;
    const y = box.y + bar.top + (bar.height * bar.height) / bar.content / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y + 40, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector(".obs-dialog")!.scrollTop > 0);
    expect(await dialog.evaluate((element: HTMLDialogElement) => element.open)).toBe(true);

    // A press beside the dialog's box, on the backdrop, still closes it.
    await page.mouse.click(box.x / 2, box.y + box.height / 2);
    await dialog.waitFor({ state: "hidden" });
  });

  it("keeps every card of the control page's tour left of the page's scroll bar", async () => {
    page = await openControlWindow(running.browser, {
      tourDone: false,
      ready: ".guided-tour-card",
    });
    const edges = [];
    for (let step = 1; step <= 4; step += 1) {
      await page.locator(`.guided-tour-progress[aria-label='4件中${step}件目']`).waitFor();
      edges.push(
        await page.evaluate(() => {
          const card = document.querySelector(".guided-tour-card")!.getBoundingClientRect();
          return {
            left: card.left,
            right: card.right,
            visibleWidth: document.documentElement.clientWidth,
          };
        }),
      );
      if (step < 4) await page.locator(".guided-tour-next").click();
    }
    expect(edges[0].visibleWidth, "the page shows a scroll bar").toBeLessThan(1120);
    for (const { left, right, visibleWidth } of edges) {
      expect(left).toBeGreaterThanOrEqual(12);
      expect(right).toBeLessThanOrEqual(visibleWidth - 12 + 0.5);
    }
    // The edit button sits at the right: its card is the one pushed back from the edge.
    expect(Math.max(...edges.map((edge) => edge.right))).toBeCloseTo(edges[0].visibleWidth - 12, 0);
  });
});
