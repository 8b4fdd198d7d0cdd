// Pages of the real host opened in chromium, each in a fresh browser profile.
import type { Browser, Page } from "playwright-core";
import { hostOrigin } from "./host";

export const tourStorageKey = "marrowquint-guided-tour-v3";
export const languageStorageKey = "marrowquint-interface-language";

/** A page with a Japanese browser language, so the board keeps the stored Japanese texts. */
export async function openPage(
  browser: Browser,
  path: string,
  viewport = { width: 600, height: 400 },
): Promise<Page> {
  const context = await browser.newContext({ locale: "ja-JP", viewport });
  const page = await context.newPage();
  await page.goto(`${hostOrigin}${path}`);
  return page;
}

export async function openOverlay(
  browser: Browser,
  path = "/overlay",
  viewport = { width: 600, height: 400 },
): Promise<Page> {
  const page = await openPage(browser, path, viewport);
  await page.waitForSelector(".overlay-root .board", { timeout: 10_000 });
  // Measure only with the faces in use loaded: layout starts their loads, so wait once more
  // after a frame.
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((done) => requestAnimationFrame(() => done(undefined)));
    await document.fonts.ready;
  });
  return page;
}

export interface ControlWindowOptions {
  /** Sets the browser language and stores it as the interface language too. */
  language?: "ja" | "en";
  viewport?: { width: number; height: number };
  /** Marks the tour as already closed, so the page itself takes the clicks. */
  tourDone?: boolean;
  /** More local storage entries, seeded with the closed tour on the profile's first load only. */
  storage?: Record<string, string>;
  /** Shown once the control window has loaded its document. */
  ready?: string;
  /** Starts the page's clock at this instant (it runs on from there) before the page loads. */
  clockAt?: number;
}

/** The control window in a new profile; the seeds go in on its first load only, so reloads keep what the page stored. */
export async function openControlWindow(
  browser: Browser,
  {
    language,
    viewport = { width: 1120, height: 720 },
    tourDone = true,
    storage = {},
    ready = ".control-page",
    clockAt,
  }: ControlWindowOptions = {},
): Promise<Page> {
  const locale = language === "en" ? "en-US" : "ja-JP";
  const context = await browser.newContext({ locale, viewport });
  if (clockAt !== undefined) await context.clock.install({ time: clockAt });
  const seed = language ? { [languageStorageKey]: language, ...storage } : storage;
  if (tourDone) {
    await context.addInitScript(
      ({ tourKey, seed: entries }) => {
        if (!window.localStorage.getItem(tourKey)) {
          window.localStorage.setItem(tourKey, "completed");
          for (const [key, value] of Object.entries(entries))
            window.localStorage.setItem(key, value);
        }
      },
      { tourKey: tourStorageKey, seed },
    );
  }
  const page = await context.newPage();
  await page.goto(`${hostOrigin}/`);
  await page.waitForSelector(ready, { timeout: 10_000 });
  return page;
}
