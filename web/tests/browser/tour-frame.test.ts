import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow } from "./support/pages";

const running = hostAndBrowser();
let page: Page | undefined;

afterEach(async () => {
  await page?.context().close();
  page = undefined;
});

/** How far the frame reaches past the first step's target on each side, to 0.1 px. */
function frameReach(p: Page) {
  return p.evaluate(() => {
    const frame = document.querySelector(".guided-tour-highlight")!.getBoundingClientRect();
    const target = document.querySelector('[data-tour="phase-controls"]')!.getBoundingClientRect();
    const tenths = (value: number) => Math.round(value * 10) / 10;
    return {
      left: tenths(target.left - frame.left),
      top: tenths(target.top - frame.top),
      right: tenths(frame.right - target.right),
      bottom: tenths(frame.bottom - target.bottom),
    };
  });
}

const fiveAround = { left: 5, top: 5, right: 5, bottom: 5 };

describe("guided tour frame on a first start", () => {
  // The first start measures before the Japanese web faces apply, which moves the controls down.
  it("sits 5 px round its target once the web fonts have applied", async () => {
    page = await openControlWindow(running.browser, {
      tourDone: false,
      ready: ".guided-tour-highlight",
    });
    await page.evaluate(() => document.fonts.ready);
    await expect.poll(() => frameReach(page!), { timeout: 3000 }).toEqual(fiveAround);
  });

  it("follows its target when only the target changes size", async () => {
    page = await openControlWindow(running.browser, {
      tourDone: false,
      ready: ".guided-tour-highlight",
    });
    await expect.poll(() => frameReach(page!), { timeout: 3000 }).toEqual(fiveAround);
    // Grows the framed controls without a window resize or a scroll.
    await page.locator('[data-tour="phase-controls"]').evaluate((target: HTMLElement) => {
      target.style.paddingBottom = "40px";
    });
    await expect.poll(() => frameReach(page!), { timeout: 3000 }).toEqual(fiveAround);
  });
});
