import type { Page } from "playwright-core";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { getDocument, hostDocumentWhere, putDocument, type Json } from "./support/documents";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow } from "./support/pages";

const running = hostAndBrowser();
let page: Page | undefined;
let defaults: Json;

beforeAll(async () => {
  defaults = await getDocument();
});

afterEach(async () => {
  await page?.context().close();
  page = undefined;
});

const countItem = { id: "books", name: "本", kind: "count", count: 7, unit: "冊", visible: true };

/** The editor open on the count item, its count field focused. */
async function focusCountField() {
  await putDocument({ ...defaults, settings: { ...defaults.settings, streaks: [countItem] } });
  page = await openControlWindow(running.browser, { language: "ja" });
  await page.locator(".board-edit-button").click();
  const field = page.getByLabel("本の現在の数");
  await field.click();
  return field;
}

describe("the count field typed key by key", () => {
  // What the finished input means: a negative rises to 0, a fraction and an exponent stay as written.
  it.each([
    [".5", 0.5],
    ["-3", 0],
    ["1e3", 1000],
    ["12", 12],
    ["2.5", 2.5],
  ])("%j stores %d and keeps the typed text while the field has focus", async (typed, stored) => {
    const field = await focusCountField();
    await field.press("Control+a");
    await field.press("Delete");
    // A pause after each key longer than the store's edit delay, so every fragment is saved if
    // the field writes it.
    await field.pressSequentially(typed, { delay: 200 });
    expect(await field.evaluate((input: HTMLInputElement) => input.matches(":focus"))).toBe(true);
    const shownWhileTyping = await field.evaluate((input: HTMLInputElement) => input.value);
    expect(Number(shownWhileTyping)).toBe(Number(typed));
    const doc = await hostDocumentWhere(
      (d) => d.settings.streaks[0]?.count === stored,
      `the count ${stored}`,
      "settings",
    );
    expect(doc.settings.streaks[0]).toMatchObject({ id: "books", unit: "冊" });

    // Leaving the field shows the stored figure, and nothing else is saved.
    await field.page().getByLabel("単位").click();
    await expect.poll(() => field.inputValue()).toBe(String(stored));
    expect((await getDocument()).settings.streaks[0].count).toBe(stored);
  });

  it("an unfinished number left in the field stores 0", async () => {
    const field = await focusCountField();
    await field.press("Control+a");
    await field.pressSequentially("4e", { delay: 200 });
    await field.page().getByLabel("単位").click();
    await hostDocumentWhere((d) => d.settings.streaks[0]?.count === 0, "the count 0", "settings");
    expect(await field.inputValue()).toBe("0");
  });
});
