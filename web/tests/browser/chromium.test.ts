import { describe, expect, it } from "vitest";
import { launchChromium } from "./support/chromium";

describe("chromium", () => {
  it("launches headless and runs script", async () => {
    const browser = await launchChromium();
    try {
      const page = await browser.newPage();
      await page.setContent("<p id=x>ready</p>");
      expect(await page.textContent("#x")).toBe("ready");
    } finally {
      await browser.close();
    }
  });
});
