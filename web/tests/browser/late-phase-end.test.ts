import type { Browser, Page } from "playwright-core";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { getDocument, hostDocumentWhere, putDocument, type Json } from "./support/documents";
import { hostOrigin } from "./support/host";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { languageStorageKey, tourStorageKey } from "./support/pages";

const running = hostAndBrowser();
const pages: Page[] = [];
let defaults: Json;

beforeAll(async () => {
  defaults = await getDocument();
});

afterEach(async () => {
  for (const page of pages.splice(0)) await page.context().close();
});

// The pages run in Tokyo, which has no clock change, so local times are UTC + 9 h.
const timezoneId = "Asia/Tokyo";
const tokyo = (day: number, h: number, m = 0, s = 0) => Date.UTC(2026, 6, day, h - 9, m, s);
const minute = 60_000;
const hour = 60 * minute;

/** A Japanese page of the real host whose clock starts at `time` and then runs on. */
async function openAt(browser: Browser, path: string, time: number, ready: string): Promise<Page> {
  const context = await browser.newContext({ locale: "ja-JP", timezoneId });
  await context.addInitScript(
    ([tourKey, languageKey]) => {
      window.localStorage.setItem(tourKey, "completed");
      window.localStorage.setItem(languageKey, "ja");
    },
    [tourStorageKey, languageStorageKey],
  );
  const page = await context.newPage();
  pages.push(page);
  await page.clock.install({ time });
  await page.goto(`${hostOrigin}${path}`);
  await page.waitForSelector(ready, { timeout: 10_000 });
  return page;
}

const studySettings = { studyDurationSeconds: 1800, breakDurationSeconds: 600 };

function storedWith(session: Json): Json {
  return {
    ...defaults,
    session: { ...defaults.session, ...session },
    settings: { ...defaults.settings, ...studySettings, autoCycleEnabled: true },
  };
}

const studyRunning = (startedAt: number) => ({
  phase: "study",
  tracking: true,
  intervalCompleted: false,
  phaseStartedAt: startedAt,
  phaseEndsAt: startedAt + 30 * minute,
  pausedRemainingSeconds: null,
  pauseReason: null,
});

const metric = (page: Page, label: string) =>
  page
    .locator(".board-metric")
    .filter({ has: page.getByText(label, { exact: true }) })
    .locator("strong");

describe("a study phase is credited up to its end at most", () => {
  it("a study that ended while no control window ran gains what was left of it, on its own day", async () => {
    // Started 22:50, the program closed at 22:59:50 and opened again at 09:00 the next day.
    const started = tokyo(14, 22, 50);
    await putDocument(
      storedWith({
        ...studyRunning(started),
        lastCheckpointAt: tokyo(14, 22, 59, 50),
        sessionSeconds: 590,
        todaySeconds: 590,
        offstreamTodaySeconds: 0,
        totalSeconds: 10_590,
        dayKey: "2026-07-14",
        dailySeconds: { "2026-07-13": 10_000, "2026-07-14": 590 },
      }),
    );
    const morning = tokyo(15, 9);

    // The overlay only reads: its figures stop where the phase ended.
    const overlay = await openAt(running.browser, "/overlay", morning, ".overlay-root .board");
    expect(await metric(overlay, "開始後").textContent()).toBe("0:30");
    expect(await metric(overlay, "今日").textContent()).toBe("0:00");

    const control = await openAt(running.browser, "/", morning, ".control-page");
    const doc = await hostDocumentWhere((d) => d.session.phase === "break", "the handled end");
    expect(doc.session).toMatchObject({
      sessionSeconds: 1800,
      todaySeconds: 0,
      totalSeconds: 11_800,
      dayKey: "2026-07-15",
      dailySeconds: { "2026-07-13": 10_000, "2026-07-14": 1800 },
    });
    // The break starts when the end is handled, with its full length.
    expect(doc.session.phaseStartedAt).toBeGreaterThanOrEqual(morning);
    expect(doc.session.phaseEndsAt - doc.session.phaseStartedAt).toBe(10 * minute);
    await expect
      .poll(() => control.locator(".session-stat-row strong").allTextContents())
      .toEqual(["30分", "0分", "3時間16分"]);
    await expect.poll(() => metric(overlay, "開始後").textContent()).toBe("0:30");
  });

  it("a sleep in the middle of a study gains only the rest of the phase", async () => {
    const start = tokyo(15, 10);
    await putDocument(storedWith({ phase: "idle", totalSeconds: 5000, dailySeconds: {} }));
    const control = await openAt(running.browser, "/", start, ".control-page");
    await control.getByRole("button", { name: "学習", exact: true }).click();
    const started = await hostDocumentWhere((d) => d.session.phase === "study", "the study");
    const base = started.session.totalSeconds;

    await control.clock.setSystemTime(started.session.phaseStartedAt + 10 * minute);
    await hostDocumentWhere(
      (d) => d.session.totalSeconds === base + 600,
      "the checkpoint 10 minutes in",
    );
    // The machine sleeps for 8 hours: no timer runs, then the clock reads 8 hours later.
    const woke = started.session.phaseStartedAt + 10 * minute + 8 * hour;
    await control.clock.setSystemTime(woke);
    const doc = await hostDocumentWhere(
      (d) => d.session.phase === "break",
      "the end after the sleep",
    );
    expect(doc.session).toMatchObject({ totalSeconds: base + 1800, sessionSeconds: 1800 });
    expect(doc.session.phaseStartedAt).toBeGreaterThanOrEqual(woke);
  });

  it("with the window open, a phase that runs out is credited exactly its length", async () => {
    await putDocument(storedWith({ phase: "idle", totalSeconds: 5000, dailySeconds: {} }));
    const control = await openAt(running.browser, "/", tokyo(15, 10), ".control-page");
    await control.getByRole("button", { name: "学習", exact: true }).click();
    const started = await hostDocumentWhere((d) => d.session.phase === "study", "the study");
    const base = started.session.totalSeconds;
    // Most of the phase at once, the last seconds tick by.
    await control.clock.fastForward(30 * minute - 3_000);
    const doc = await hostDocumentWhere((d) => d.session.phase === "break", "the phase end");
    expect(doc.session).toMatchObject({ totalSeconds: base + 1800, sessionSeconds: 1800 });
    expect(doc.session.dailySeconds["2026-07-15"]).toBe(1800);
  });
});
