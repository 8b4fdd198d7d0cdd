import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { getDocument, hostDocumentWhere, putDocument } from "./support/documents";
import { hostOrigin } from "./support/host";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow } from "./support/pages";

const running = hostAndBrowser();
let pages: Page[] = [];

afterEach(async () => {
  for (const page of pages) await page.context().close();
  pages = [];
});

const beforeMidnight = new Date(2027, 0, 15, 23, 59, 30).getTime();
const justAfter = beforeMidnight + 40_000; // 00:00:10, before the idle clock's next tick

async function openOverlayAt(time: number): Promise<Page> {
  const context = await running.browser.newContext({
    locale: "ja-JP",
    viewport: { width: 600, height: 400 },
  });
  await context.clock.install({ time });
  const page = await context.newPage();
  pages.push(page);
  await page.goto(`${hostOrigin}/overlay`);
  await page.waitForSelector(".overlay-root .board", { timeout: 10_000 });
  return page;
}

describe("the views just after local midnight", () => {
  it("show an off-stream change at 00:00:10 at once as today's figure, on the control page and the overlay", async () => {
    const defaults = await getDocument();
    // Yesterday ended with 30 minutes of off-stream study.
    await putDocument({
      ...defaults,
      session: {
        ...defaults.session,
        dayKey: "2027-01-15",
        todaySeconds: 1800,
        offstreamTodaySeconds: 1800,
        totalSeconds: 1800,
        dailySeconds: { "2027-01-15": 1800 },
      },
    });
    const control = await openControlWindow(running.browser, {
      language: "ja",
      clockAt: beforeMidnight,
    });
    pages.push(control);
    const overlay = await openOverlayAt(beforeMidnight);
    const todayOnControl = control
      .locator(".session-stat-row", { hasText: "今日の合計" })
      .locator("strong");
    const metricsOnOverlay = overlay.locator(".board-metrics-row .board-metric");
    expect(await todayOnControl.textContent()).toBe("30分");
    expect(await metricsOnOverlay.allTextContents()).toContain("今日0:30");

    // Both clocks stand still at 00:00:10: only the change itself can bring the new day.
    await control.clock.pauseAt(justAfter);
    await overlay.clock.pauseAt(justAfter);
    const minutes = control.getByRole("spinbutton", { name: "配信外学習の分" });
    await control.locator(".offstream-panel summary").click();

    for (const [minutesText, button, today, overlayToday, summary] of [
      ["10", "追加", 600, "今日0:10", "本日追加済み 10分"],
      ["5", "差し引く", 300, "今日0:05", "本日追加済み 5分"],
    ] as const) {
      await minutes.fill(minutesText);
      await control.getByRole("button", { name: button, exact: true }).click();
      const stored = await hostDocumentWhere(
        (d) => d.session.dayKey === "2027-01-16" && d.session.todaySeconds === today,
        `${today} s today on the new day`,
      );
      expect(stored.session).toMatchObject({
        offstreamTodaySeconds: today,
        totalSeconds: 1800 + today,
        dailySeconds: { "2027-01-15": 1800, "2027-01-16": today },
      });
      await expect
        .poll(() => todayOnControl.textContent(), { timeout: 5000 })
        .toBe(`${today / 60}分`);
      await expect
        .poll(() => control.locator(".offstream-panel summary small").textContent(), {
          timeout: 5000,
        })
        .toBe(summary);
      await expect
        .poll(() => metricsOnOverlay.allTextContents(), { timeout: 5000 })
        .toContain(overlayToday);
    }
  });
});
