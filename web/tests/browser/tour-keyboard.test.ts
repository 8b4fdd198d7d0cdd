import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { getDocument } from "./support/documents";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow } from "./support/pages";

// The tour is a modal dialog: the keyboard stays in its card and never works the page behind it.
const running = hostAndBrowser();
let page: Page | undefined;

afterEach(async () => {
  await page?.context().close();
  page = undefined;
});

/** Where the focus is: inside the tour card (with the button's class), or the element outside. */
const focusPlace = (p: Page) =>
  p.evaluate(() => {
    const active = document.activeElement;
    if (active?.closest(".guided-tour-card")) return `card ${active.className}`;
    return `page ${active?.tagName.toLowerCase()}.${active?.className}`;
  });

async function openWithTour(): Promise<Page> {
  const opened = await openControlWindow(running.browser, {
    tourDone: false,
    ready: ".guided-tour-card",
  });
  // Every key that reaches the page is counted there, after the tour would have seen it.
  await opened.evaluate(() => {
    (window as unknown as { pageKeys: string[] }).pageKeys = [];
    document.addEventListener("keydown", (event) =>
      (window as unknown as { pageKeys: string[] }).pageKeys.push(event.key),
    );
  });
  return opened;
}

const keysThatReachedPage = (p: Page) =>
  p.evaluate(() => (window as unknown as { pageKeys: string[] }).pageKeys);

describe("the guided tour holds the keyboard", () => {
  it("takes the focus and goes round its two buttons with Tab and Shift+Tab", async () => {
    page = await openWithTour();
    await expect.poll(() => focusPlace(page!)).toMatch(/^card .*guided-tour-next/);
    const seen: string[] = [];
    for (const key of ["Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
      await page.keyboard.press(key);
      seen.push(await focusPlace(page));
    }
    expect(seen.map((place) => place.match(/guided-tour-(skip|next)/)?.[0] ?? place)).toEqual([
      "guided-tour-skip",
      "guided-tour-next",
      "guided-tour-skip",
      "guided-tour-next",
      "guided-tour-skip",
      "guided-tour-next",
    ]);
    expect(await keysThatReachedPage(page)).toEqual([]);
  });

  it("keeps the page's own focused control from acting on Enter, Space or letters", async () => {
    page = await openWithTour();
    // The page's Study button holds the focus, as it would after a click before a replay.
    await page.locator(".guided-tour-card").waitFor();
    const before = (await getDocument()).session;
    await page.evaluate(() => {
      const study = document.querySelector<HTMLButtonElement>(
        '[data-tour="phase-controls"] button',
      )!;
      study.focus();
    });
    for (const key of ["Enter", " ", "a", "ArrowDown", "Tab"]) await page.keyboard.press(key);
    expect(await focusPlace(page)).toMatch(/^card /);
    expect(await keysThatReachedPage(page)).toEqual([]);
    // Nothing was started: the phase is as the host stored it.
    await page.evaluate(() => new Promise((done) => setTimeout(done, 300)));
    expect((await getDocument()).session.phase).toBe(before.phase);
    expect(await page.locator(".guided-tour-card").count()).toBe(1);
  });

  it("moves on with Enter on Next and still ends with Escape, handing the keyboard back", async () => {
    page = await openWithTour();
    await expect.poll(() => focusPlace(page!)).toMatch(/guided-tour-next/);
    await page.keyboard.press("Enter");
    await page.locator(".guided-tour-progress[aria-label='4件中2件目']").waitFor();
    await expect.poll(() => focusPlace(page!)).toMatch(/guided-tour-next/);
    await page.keyboard.press("Escape");
    expect(await page.locator(".guided-tour").count()).toBe(0);
    await page.keyboard.press("Tab");
    expect(await keysThatReachedPage(page)).toEqual(["Tab"]);
  });
});
