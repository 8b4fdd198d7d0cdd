import type { Page } from "playwright-core";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resolve } from "node:path";
import { getDocument, hostDocumentWhere, putDocument, type Json } from "./support/documents";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow } from "./support/pages";

const running = hostAndBrowser();
let page: Page;
let defaults: Json;

beforeAll(async () => {
  defaults = await getDocument();
});

const phaseButton = (name: string) =>
  page.locator(".phase-switch .phase-select-button", { hasText: name });

beforeEach(async () => {
  await page?.context().close();
  // Every test starts from the host's default content, stamped as the newest change.
  await putDocument(defaults);
});

describe("control page on the real host", () => {
  it("saves every phase change at once and shows the live session", async () => {
    page = await openControlWindow(running.browser, { language: "ja" });
    expect(await page.locator(".phase-summary h1").textContent()).toBe("待機中");
    await phaseButton("学習").click();
    let doc = await hostDocumentWhere((d) => d.session.phase === "study", "a study phase");
    expect(doc.session).toMatchObject({ tracking: true, intervalCompleted: false });
    expect(doc.session.phaseEndsAt - doc.session.phaseStartedAt).toBe(1_800_000);
    expect(await phaseButton("学習").getAttribute("aria-pressed")).toBe("true");
    expect(await page.locator(".control-clock strong").textContent()).toMatch(/^(30:00|29:5\d)$/);

    await page.getByRole("button", { name: "一時停止" }).click();
    doc = await hostDocumentWhere((d) => d.session.pausedRemainingSeconds != null, "a pause");
    expect(doc.session.phaseEndsAt).toBeNull();
    expect(await page.locator(".phase-summary small").textContent()).toBe("停止中");

    await page.getByRole("button", { name: "再開" }).click();
    await hostDocumentWhere((d) => d.session.phaseEndsAt != null, "the resumed phase");
    await phaseButton("休憩").click();
    doc = await hostDocumentWhere((d) => d.session.phase === "break", "a break phase");
    expect(doc.session.tracking).toBe(false);

    await page.locator(".session-finish-button").click();
    await hostDocumentWhere((d) => d.session.phase === "idle", "the end of the timer");
    expect(await page.locator(".tracking-action-button").count()).toBe(0);
    expect(await page.locator(".session-finish-button").count()).toBe(0);
  });

  it("saves a typed phase length after the edit delay", async () => {
    page = await openControlWindow(running.browser, { language: "ja" });
    await page.locator(".timer-settings-panel summary").click();
    const study = page.getByRole("textbox", { name: "学習 時間、分、秒" });
    await study.click();
    // The whole text is selected on focus, so typing replaces it.
    await page.keyboard.type("1:30:00");
    await page.keyboard.press("Enter");
    expect(await study.inputValue()).toBe("01:30:00");
    const doc = await hostDocumentWhere(
      (d) => d.settings.studyDurationSeconds === 5400,
      "the new study length",
    );
    expect(doc.settings.studyMinutes).toBe(90);
    expect(doc.settings.breakDurationSeconds).toBe(600);

    const breakField = page.getByRole("textbox", { name: "休憩 時間、分、秒" });
    await breakField.click();
    await page.keyboard.type("0:60");
    await page.keyboard.press("Enter");
    expect(await breakField.inputValue()).toBe("00:10:00");
  });

  it("adds off-stream time through the form and leaves invalid minutes to the browser", async () => {
    page = await openControlWindow(running.browser, { language: "ja" });
    await page.locator(".offstream-panel summary").click();
    const hours = page.getByRole("spinbutton", { name: "配信外学習の時間" });
    const minutes = page.getByRole("spinbutton", { name: "配信外学習の分" });
    await hours.fill("1");
    await minutes.fill("30");
    await minutes.press("Enter");
    let doc = await hostDocumentWhere(
      (d) => d.session.offstreamTodaySeconds === 5400,
      "the off-stream addition",
    );
    expect(doc.session.totalSeconds).toBe(5400);
    expect(await page.locator(".offstream-panel summary small").textContent()).toBe(
      "本日追加済み 1時間30分",
    );
    expect(await page.locator(".offstream-form-actions button").first().textContent()).toBe(
      "追加済み",
    );
    expect([await hours.inputValue(), await minutes.inputValue()]).toEqual(["0", "0"]);

    // 75 minutes fails the field's own limit: the browser refuses the submission.
    await minutes.fill("75");
    await page.locator(".offstream-form button[type=submit]").click();
    expect(await minutes.evaluate((input: HTMLInputElement) => input.validity.rangeOverflow)).toBe(
      true,
    );
    await page.waitForTimeout(300);
    expect((await getDocument()).session.offstreamTodaySeconds).toBe(5400);

    // Subtracting skips the form's checks.
    await page.getByRole("button", { name: "差し引く", exact: true }).click();
    doc = await hostDocumentWhere(
      (d) => d.session.offstreamTodaySeconds === 900,
      "the subtraction",
    );
    expect(doc.session.todaySeconds).toBe(900);
  });

  it("follows the UI language switch at once and keeps the layout readable", async () => {
    const stamp = Date.now();
    const today = new Date(stamp);
    const day = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, "0")}-${String(today.getDate()).padStart(2, "0")}`;
    await putDocument({
      ...defaults,
      session: {
        ...defaults.session,
        dayKey: day,
        sessionSeconds: 3900,
        todaySeconds: 3900,
        totalSeconds: 3900,
        dailySeconds: { [day]: 3900 },
      },
    });
    page = await openControlWindow(running.browser, { language: "ja" });
    const figures = page.locator(".session-stat-row strong");
    expect(await figures.allTextContents()).toEqual(["1時間5分", "1時間5分", "1時間5分"]);
    await page.locator(".app-settings summary").click();
    await page.getByRole("combobox", { name: "操作画面の言語" }).selectOption("en");
    expect(await page.locator(".control-page-header h1").textContent()).toBe("Study timer");
    expect(await page.locator(".phase-summary h1").textContent()).toBe("Ready");
    expect(await figures.allTextContents()).toEqual(["1h 5m", "1h 5m", "1h 5m"]);
    expect(await page.locator(".session-stat-row span").allTextContents()).toEqual([
      "Since start",
      "Today",
      "Total",
    ]);
    await page.mouse.click(5, 700);
    await page.locator(".timer-settings-panel summary").click();
    await page.evaluate(() => document.fonts.ready);
    // Let the disclosure chevron finish turning.
    await page.waitForTimeout(300);
    await page.screenshot({
      path: resolve(import.meta.dirname, "../../../test-artifacts/control-page-1120x720.png"),
    });
    // Both columns of the session panel sit side by side at this width.
    const control = (await page.locator(".session-control-column").boundingBox())!;
    const stats = (await page.locator(".session-stats").boundingBox())!;
    expect(stats.x).toBeGreaterThanOrEqual(control.x + control.width - 1);
    expect(stats.width).toBeLessThanOrEqual(220);
  });
});
