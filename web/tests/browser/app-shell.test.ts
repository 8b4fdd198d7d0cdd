import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { hostOrigin } from "./support/host";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow as openWindow, tourStorageKey as tourKey } from "./support/pages";

const artifacts = join(import.meta.dirname, "../../../test-artifacts");

// Without a display the host's clipboard command fails, so the copy routes answer 500.
delete process.env.DISPLAY;
delete process.env.WAYLAND_DISPLAY;
const running = hostAndBrowser();

interface Opened {
  context: BrowserContext;
  page: Page;
}

/** A fresh browser profile on the control window; `tourDone` marks the tour as already closed. */
async function openControlWindow({ tourDone = true } = {}): Promise<Opened> {
  const page = await openWindow(running.browser, { tourDone, ready: ".app-shell .app-header" });
  return { context: page.context(), page };
}

const stored = (page: Page, key: string) =>
  page.evaluate((name) => localStorage.getItem(name), key);

async function expectNoTour(page: Page) {
  // The tour needs a frame or two to measure; give it several before saying it stayed away.
  await page.evaluate(() => new Promise((done) => setTimeout(done, 300)));
  expect(await page.locator(".guided-tour").count()).toBe(0);
}

describe("guided tour", () => {
  it("shows over the control page in a new profile, and once closed stays closed", async () => {
    const { context, page } = await openControlWindow({ tourDone: false });
    try {
      const title = page.locator("#guided-tour-title");
      await title.waitFor({ timeout: 5_000 });
      expect(await title.textContent()).toBe("学習と休憩を切り替える");
      // The frame reaches 5 px beyond the framed controls on every side.
      const target = (await page.locator('[data-tour="phase-controls"]').boundingBox())!;
      const frame = (await page.locator(".guided-tour-highlight").boundingBox())!;
      expect(frame.x).toBeCloseTo(target.x - 5, 0);
      expect(frame.width).toBeCloseTo(target.width + 10, 0);
      await page.locator(".guided-tour-next").click();
      await page.locator(".guided-tour-progress[aria-label='4件中2件目']").waitFor();
      expect(await page.locator(".guided-tour-progress span").nth(1).getAttribute("class")).toBe(
        "active",
      );
      await page.keyboard.press("Escape");
      expect(await page.locator(".guided-tour").count()).toBe(0);
      expect(await stored(page, tourKey)).toBe("completed");
      await page.reload();
      await page.waitForSelector(".app-header");
      await expectNoTour(page);
    } finally {
      await context.close();
    }
  });

  it("replays with the editor's steps while the editor is open, and Done closes it", async () => {
    const { context, page } = await openControlWindow();
    try {
      await page.locator('[data-tour="board-edit"]').click();
      await page.waitForSelector(".app-header-editor");
      await page.locator(".app-settings > summary").click();
      await page.locator(".guided-tour-replay").click();
      expect(await page.locator(".app-settings").getAttribute("open")).toBeNull();
      const title = page.locator("#guided-tour-title");
      await title.waitFor({ timeout: 5_000 });
      expect(await title.textContent()).toBe("プレビューで確認する");
      expect(await page.locator('[data-tour="editor-preview"]').isVisible()).toBe(true);
      for (let step = 2; step <= 4; step += 1) {
        await page.locator(".guided-tour-next").click();
        await page.locator(`.guided-tour-progress[aria-label='4件中${step}件目']`).waitFor();
      }
      expect(await page.locator(".guided-tour-next").textContent()).toBe("完了");
      await page.locator(".guided-tour-next").click();
      expect(await page.locator(".guided-tour").count()).toBe(0);
      expect(await stored(page, tourKey)).toBe("completed");
    } finally {
      await context.close();
    }
  });
});

describe("OBS set-up dialog", () => {
  it("copies through the browser clipboard when the host answers 500, and closes by Escape", async () => {
    const { context, page } = await openControlWindow();
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: hostOrigin });
    try {
      await page.locator(".header-obs-button").click();
      const dialog = page.locator("dialog.obs-dialog");
      await dialog.waitFor({ state: "visible" });
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: join(artifacts, "app-shell-obs-dialog.png") });

      const sizes = page.locator(".obs-size-fields");
      expect(await sizes.getAttribute("aria-label")).toBe("推奨サイズ 幅600 高さ212");
      expect(await page.locator(".obs-size-width strong").textContent()).toBe("600");
      expect(await page.locator(".obs-size-height strong").textContent()).toBe("212");

      const urlButton = page.locator(".obs-url-control button");
      const [answer] = await Promise.all([
        page.waitForResponse((response) => response.url().endsWith("/api/copy-obs-url")),
        urlButton.click(),
      ]);
      expect(answer.status(), "the host's clipboard should be unavailable here").toBe(500);
      await page.locator(".obs-url-control button.copied").waitFor();
      expect(await urlButton.textContent()).toBe("コピー済み");
      expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(
        "http://127.0.0.1:47831/overlay",
      );

      await page.locator(".obs-size-height").click();
      await page.locator(".obs-size-height .copy-indicator-copied").waitFor();
      expect(await page.locator(".obs-size-height [aria-live]").textContent()).toBe(
        "高さをコピーしました",
      );
      expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("212");
      // The feedback returns to the copy symbol after 1800 ms.
      await page.locator(".obs-url-control button.idle").waitFor({ timeout: 3_000 });
      await page.locator(".obs-size-height .copy-indicator-idle").waitFor({ timeout: 3_000 });

      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "hidden" });
      await page.locator(".header-obs-button").click();
      await dialog.waitFor({ state: "visible" });
      // A press on the backdrop closes it too.
      await page.mouse.click(8, 8);
      await dialog.waitFor({ state: "hidden" });
    } finally {
      await context.close();
    }
  });

  it("copies through the hidden text area when neither the host nor the Clipboard API can", async () => {
    const { context, page } = await openControlWindow();
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: hostOrigin });
    try {
      // The page sees no Clipboard API; the test keeps its own handle to read the result.
      await page.evaluate(async () => {
        const clipboard = navigator.clipboard;
        await clipboard.writeText("left over");
        (window as unknown as { testClipboard: Clipboard }).testClipboard = clipboard;
        Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
      });
      const clipboardText = () =>
        page.evaluate(() =>
          (window as unknown as { testClipboard: Clipboard }).testClipboard.readText(),
        );
      await page.locator(".header-obs-button").click();
      await page.locator("dialog.obs-dialog").waitFor({ state: "visible" });

      // The modal dialog leaves the rest of the page inert: the copy must come from inside it.
      await page.locator(".obs-url-control button").click();
      await page.locator(".obs-url-control button.copied").waitFor();
      expect(await clipboardText()).toBe("http://127.0.0.1:47831/overlay");
      await page.locator(".obs-size-width").click();
      await page.locator(".obs-size-width .copy-indicator-copied").waitFor();
      expect(await clipboardText()).toBe("600");
      expect(await page.locator("dialog textarea, body > textarea").count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});

describe("app settings", () => {
  it("switches the UI language to English at once and keeps it for the next load", async () => {
    const { context, page } = await openControlWindow();
    try {
      await page.locator(".app-settings > summary").click();
      await page.locator(".app-settings select").selectOption("en");
      expect(await page.locator(".header-obs-button").textContent()).toBe("Add to OBS");
      expect(await page.locator(".app-settings > summary").textContent()).toBe("Settings");
      expect(await page.locator(".app-settings-heading").textContent()).toBe("App settings");
      expect(await page.locator("html").getAttribute("lang")).toBe("en");
      expect(await stored(page, "marrowquint-interface-language")).toBe("en");
      // Choosing keeps the popover open; a press on the page outside closes it.
      expect(await page.locator(".app-settings").getAttribute("open")).toBe("");
      await page.mouse.click(560, 600);
      expect(await page.locator(".app-settings").getAttribute("open")).toBeNull();
      await page.reload();
      await page.waitForSelector(".app-header");
      expect(await page.locator(".header-obs-button").textContent()).toBe("Add to OBS");
    } finally {
      await context.close();
    }
  });

  it("switches to the dark theme and keeps it for the next load", async () => {
    const { context, page } = await openControlWindow();
    try {
      expect(await page.locator("html").getAttribute("data-theme")).toBe("light");
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: join(artifacts, "app-shell-control-light.png") });
      await page.locator(".app-settings > summary").click();
      await page.locator(".theme-options button").nth(1).click();
      expect(await page.locator("html").getAttribute("data-theme")).toBe("dark");
      expect(await page.locator(".theme-options button").nth(1).getAttribute("aria-pressed")).toBe(
        "true",
      );
      const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      expect(await background()).toBe("rgb(23, 23, 23)");
      await page.screenshot({ path: join(artifacts, "app-shell-settings-dark.png") });
      await page.reload();
      await page.waitForSelector(".app-header");
      expect(await page.locator("html").getAttribute("data-theme")).toBe("dark");
      expect(await stored(page, "marrowquint-app-theme")).toBe("dark");
      expect(await background()).toBe("rgb(23, 23, 23)");
    } finally {
      await context.close();
    }
  });
});
