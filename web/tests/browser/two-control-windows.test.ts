import type { Page } from "playwright-core";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { getDocument, hostDocumentWhere, putDocument, type Json } from "./support/documents";
import { hostOrigin } from "./support/host";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow } from "./support/pages";

// Two control windows on one host, as a streamer keeps a browser tab or an OBS dock beside the
// desktop window.
const running = hostAndBrowser();
let defaults: Json;
let windows: Page[] = [];

beforeAll(async () => {
  defaults = await getDocument();
});

beforeEach(async () => {
  await putDocument(defaults);
});

afterEach(async () => {
  for (const page of windows) await page.context().close();
  windows = [];
});

async function openWindow(clockAt?: number): Promise<Page> {
  const page = await openControlWindow(running.browser, { language: "ja", clockAt });
  windows.push(page);
  return page;
}

const phaseButton = (page: Page, name: string) =>
  page.locator(".phase-switch .phase-select-button", { hasText: name });

const noteField = (page: Page) => page.getByRole("textbox", { name: "常時表示する注記" });

async function openNote(page: Page): Promise<void> {
  await page.locator(".board-edit-button").click();
  await page.getByRole("button", { name: "メッセージ", exact: true }).click();
}

async function backToControl(page: Page): Promise<void> {
  await page.locator(".wordmark").click();
  await page.waitForSelector(".control-page");
}

async function expectPhase(page: Page, name: string): Promise<void> {
  await expect
    .poll(() => phaseButton(page, name).getAttribute("aria-pressed"), { timeout: 5000 })
    .toBe("true");
}

declare global {
  interface Window {
    streamedDocuments?: Json[];
  }
}

/** Reloads the page with every document of its event stream recorded, for the test to watch. */
async function recordStreamedDocuments(page: Page): Promise<void> {
  await page.context().addInitScript(() => {
    const Streams = window.EventSource;
    window.streamedDocuments = [];
    window.EventSource = class extends Streams {
      constructor(url: string | URL, init?: EventSourceInit) {
        super(url, init);
        this.addEventListener("message", (message) =>
          window.streamedDocuments!.push(JSON.parse((message as MessageEvent<string>).data)),
        );
      }
    };
  });
  await page.reload();
  await page.waitForSelector(".control-page", { timeout: 10_000 });
}

const offstreamSummary = (page: Page) => page.locator(".offstream-panel summary small");

describe("two control windows on one host", () => {
  it("keeps a Study and a Finish pressed in one window while the other types the note", async () => {
    const a = await openWindow();
    // The typing window's clock stands still, so its edit waits for as long as the test needs.
    const b = await openWindow(Date.now());
    await recordStreamedDocuments(b);
    await openNote(b);
    await b.clock.pauseAt((await b.evaluate(() => Date.now())) + 1000);

    for (const [press, typed, phase] of [
      ["学習", "abc", "study"],
      ["終了", "d", "idle"],
    ] as const) {
      await noteField(b).click();
      await noteField(b).press("End");
      await b.keyboard.type(typed);
      if (press === "学習") await phaseButton(a, "学習").click();
      else await a.locator(".session-finish-button").click();
      await hostDocumentWhere((d) => d.session.phase === phase, `the ${phase} phase from A`);
      // B gets A's document while its edit still waits, then lets the edit go.
      await expect
        .poll(() => b.evaluate(() => window.streamedDocuments?.at(-1)?.session.phase), {
          timeout: 5000,
        })
        .toBe(phase);
      await b.clock.runFor(500);
      const note = press === "学習" ? "abc" : "abcd";
      const stored = await hostDocumentWhere(
        (d) => d.settings.note === note && d.session.phase === phase,
        `the note "${note}" with the ${phase} phase`,
        "settings",
      );
      // Nothing undoes either change afterwards.
      await b.clock.runFor(1000);
      expect((await getDocument()).session.phase).toBe(stored.session.phase);
      expect((await getDocument()).settings.note).toBe(note);
    }

    await backToControl(b);
    await expect
      .poll(() => b.locator(".phase-summary h1").textContent(), { timeout: 5000 })
      .toBe("待機中");
    await openNote(a);
    await expect.poll(() => noteField(a).inputValue(), { timeout: 5000 }).toBe("abcd");
  });

  it("keeps an off-stream addition made while the other window's save answer is slow", async () => {
    const a = await openWindow();
    const b = await openWindow(Date.now());
    // B's first save reaches the host at once, but its answer comes 3 s late, as after a slow
    // disk's flush.
    let held = 0;
    await b.route(`${hostOrigin}/api/state`, async (route) => {
      if (route.request().method() !== "PUT" || held > 0) return route.fallback();
      held += 1;
      const answer = await route.fetch();
      await new Promise((done) => setTimeout(done, 3000));
      await route.fulfill({ response: answer });
    });
    await phaseButton(b, "学習").click();
    await hostDocumentWhere((d) => d.session.phase === "study", "B's study");
    await expectPhase(a, "学習");

    await a.locator(".offstream-panel summary").click();
    await a.getByRole("spinbutton", { name: "配信外学習の分" }).fill("30");
    await a.getByRole("button", { name: "追加", exact: true }).click();
    await hostDocumentWhere((d) => d.session.offstreamTodaySeconds === 1800, "A's 30 minutes");
    await expect.poll(() => held, { timeout: 5000 }).toBe(1);

    // B's next checkpoint, 15 s into its study, once its slow answer has come.
    await expect
      .poll(() => offstreamSummary(b).textContent(), { timeout: 10_000 })
      .toBe("本日追加済み 30分");
    const before = (await getDocument()).updatedAt as number;
    await b.clock.fastForward(16_000);
    const after = await hostDocumentWhere(
      (d) => d.updatedAt > before && d.session.sessionSeconds >= 15,
      "B's checkpoint",
    );
    expect(after.session).toMatchObject({ phase: "study", offstreamTodaySeconds: 1800 });
    expect(after.session.todaySeconds).toBeGreaterThanOrEqual(1800 + 15);
    for (const page of [a, b]) {
      await expect
        .poll(() => offstreamSummary(page).textContent(), { timeout: 5000 })
        .toBe("本日追加済み 30分");
      await expectPhase(page, "学習");
    }
  });
});
