import type { Browser } from "playwright-core";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "./support/chromium";
import { hostDocumentWhere } from "./support/documents";
import { startHost, type RunningHost } from "./support/host";
import { openControlWindow, openOverlay } from "./support/pages";

// JSON that the page cannot show: without the host's rule both views waited on their
// placeholder for ever.
describe.each(["[1,2,3]", '{"updatedAt":5}'])("a state.json holding %s", (stored) => {
  let host: RunningHost;
  let browser: Browser;

  beforeAll(async () => {
    host = await startHost((dataFolder) => {
      mkdirSync(dataFolder, { recursive: true });
      writeFileSync(join(dataFolder, "state.json"), stored);
    });
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await host?.stop();
  });

  it("is kept in the data folder as it was", () => {
    const kept = readdirSync(host.dataFolder).filter((name) =>
      /^state-unreadable-\d{13}\.json$/.test(name),
    );
    expect(kept).toHaveLength(1);
    expect(readFileSync(join(host.dataFolder, kept[0]!), "utf8")).toBe(stored);
  });

  it("opens the control window on a working document", async () => {
    const page = await openControlWindow(browser, { language: "ja" });
    try {
      expect(await page.locator(".phase-summary h1").textContent()).toBe("待機中");
      await page.locator(".phase-switch .phase-select-button", { hasText: "学習" }).click();
      await hostDocumentWhere((d) => d.session.phase === "study", "the started study");
    } finally {
      await page.context().close();
    }
  });

  it("opens the overlay on a board", async () => {
    const page = await openOverlay(browser);
    try {
      expect(await page.locator(".overlay-root .board").count()).toBe(1);
      expect(await page.locator(".overlay-root .board").textContent()).toMatch(/\d\d:\d\d/);
    } finally {
      await page.context().close();
    }
  });
});
