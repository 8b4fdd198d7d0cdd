import type { Page } from "playwright-core";
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { getDocument, hostDocumentWhere, putDocument, type Json } from "./support/documents";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow, openOverlay } from "./support/pages";

const running = hostAndBrowser();
let page: Page | undefined;
let defaults: Json;

beforeAll(async () => {
  defaults = await getDocument();
});

beforeEach(async () => {
  await page?.context().close();
  page = undefined;
  await putDocument(defaults);
});

/** The control window with the tour closed, switched to the board editor. */
async function openEditor(
  viewport = { width: 1120, height: 720 },
  storage: Record<string, string> = {},
): Promise<Page> {
  const opened = await openControlWindow(running.browser, { language: "ja", viewport, storage });
  await opened.locator(".board-edit-button").click();
  await opened.waitForSelector(".editor-page", { timeout: 5000 });
  page = opened;
  return opened;
}

const preview = (p: Page) => p.locator(".editor-canvas .board");

describe("board editor on the real host", () => {
  it("the preview follows a message edit at once and the host stores it after the debounce", async () => {
    const p = await openEditor();
    await p.getByRole("button", { name: "メッセージ", exact: true }).click();
    await p.getByRole("button", { name: "学習中" }).click();
    const field = p.getByLabel("学習中の表示文");
    await field.fill("");
    await field.pressSequentially("あと 10 分 ");
    // The field keeps the blank being typed; the board and the store get the tidied text.
    expect(await field.inputValue()).toBe("あと 10 分 ");
    expect(await preview(p).locator(".board-message").textContent()).toBe("あと 10 分");
    expect(await p.locator(".message-editor-footer small").textContent()).toBe("7/60文字");
    const doc = await hostDocumentWhere(
      (d) => d.settings.messages.study === "あと 10 分",
      "the typed study message",
      "settings",
    );
    expect(doc.settings.messages.idle).toBe(defaults.settings.messages.idle);
    // The chosen phase is a preview only: the session on the host stays idle.
    expect(doc.session.phase).toBe("idle");
    expect(await preview(p).locator(".board-timer").textContent()).toBe("30:00");

    mkdirSync(resolve(import.meta.dirname, "../../../test-artifacts"), { recursive: true });
    await p.screenshot({
      path: resolve(import.meta.dirname, "../../../test-artifacts/board-editor-messages.png"),
    });
  });

  it("a colour preset repaints the preview, rates the contrast and reaches the host", async () => {
    const p = await openEditor();
    await p.getByRole("button", { name: "レイアウト", exact: true }).click();
    const figure = p.locator(".color-accessibility-row p > span").first();
    await p.getByRole("button", { name: "ライト" }).click();
    expect(await figure.textContent()).toBe("4.9:1 · AA");
    const background = await preview(p).evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(background).toBe("rgba(255, 255, 255, 0.82)");
    await hostDocumentWhere(
      (d) => d.settings.colorPreset === "light" && d.settings.background === "#ffffff",
      "the light preset",
      "settings",
    );
    await p.getByLabel("背景の不透明度").fill("40");
    expect(await figure.textContent()).toBe("1.3:1 · AA未満");
    expect(await figure.evaluate((el) => el.classList.contains("contrast-warning"))).toBe(true);
    expect(await p.locator(".color-preset-group .active").textContent()).toBe("カスタム");
    await p.screenshot({
      path: resolve(import.meta.dirname, "../../../test-artifacts/board-editor-colours.png"),
    });
    await p.getByRole("button", { name: "初期設定に戻す" }).click();
    const doc = await hostDocumentWhere(
      (d) => d.settings.colorPreset === "dark" && d.settings.backgroundOpacity === 0.78,
      "the restored defaults",
      "settings",
    );
    expect(doc.settings).toMatchObject({ secondaryTextColor: "#a3a3a3", layout: "horizontal" });
  });

  it("a new custom item shows on the preview board and in the host's document", async () => {
    const p = await openEditor();
    await p.getByRole("button", { name: "＋ 追加" }).click();
    const name = p.locator(".streak-core-fields input");
    await name.fill("読書");
    await p.getByLabel("読書の現在の数").fill("3");
    await p.locator(".count-fields input[type=text]").fill("冊");
    await expect
      .poll(() => preview(p).locator(".board-streak").allTextContents())
      .toEqual(expect.arrayContaining([expect.stringContaining("3冊")]));
    const doc = await hostDocumentWhere(
      // The unit is typed last: an edit pause longer than the store's delay saves the item before it.
      (d) =>
        d.settings.streaks.some(
          (item: Json) => item.name === "読書" && item.count === 3 && item.unit === "冊",
        ),
      "the new item",
      "settings",
    );
    expect(doc.settings.streaks.at(-1)).toMatchObject({ kind: "count", unit: "冊", visible: true });
  });

  it("a start date typed digit by digit reaches the board only once its year is whole", async () => {
    const [item] = defaults.settings.streaks;
    const run = { ...item, kind: "days", startedOn: "2024-05-01", dayMode: "all" };
    await putDocument({ ...defaults, settings: { ...defaults.settings, streaks: [run] } });
    const overlay = await openOverlay(running.browser);
    try {
      const p = await openEditor();
      // Every day count that either board shows, from now on.
      const watch = (target: Page, board: string) =>
        target.evaluate((selector) => {
          const seen: string[] = [];
          const record = () => {
            for (const figure of document.querySelectorAll(`${selector} .board-streak strong`))
              seen.push(figure.textContent ?? "");
          };
          record();
          new MutationObserver(record).observe(document.body, {
            subtree: true,
            childList: true,
            characterData: true,
          });
          (window as unknown as { seenCounts: string[] }).seenCounts = seen;
        }, board);
      await watch(overlay, ".overlay-root");
      await watch(p, ".editor-canvas");
      const date = p.locator(".streak-day-fields input[type=date]");
      // The year is the field's first part or its last, by the browser's locale: a step up on the
      // part that has the focus tells which, and a step down takes it back.
      await date.focus();
      await p.keyboard.press("ArrowUp");
      const yearFirst = (await date.inputValue()).startsWith("2025");
      await p.keyboard.press("ArrowDown");
      if (!yearFirst) {
        await p.keyboard.press("ArrowRight"); // to the day
        await p.keyboard.press("ArrowRight"); // to the year
      }
      // Keys further apart than the store's save delay would each reach the host.
      await p.keyboard.type("2025", { delay: 250 });
      await hostDocumentWhere(
        (d) => d.settings.streaks[0]?.startedOn === "2025-05-01",
        "the typed start date",
        "settings",
      );
      // Local days from a date to today, as the board counts them on every day.
      const days = (value: string) => {
        const [year, month, day] = value.split("-").map(Number);
        const today = new Date();
        const from = new Date(year, month - 1, day, 12);
        from.setFullYear(year);
        return Math.round((today.setHours(12, 0, 0, 0) - from.getTime()) / 86_400_000);
      };
      await overlay
        .locator(".board-streak strong", { hasText: `${days("2025-05-01")}日` })
        .waitFor();
      const since1900 = days("1900-01-01");
      for (const target of [overlay, p]) {
        const seen = await target.evaluate(
          () => (window as unknown as { seenCounts: string[] }).seenCounts,
        );
        const counts = seen.map((text) => Number(text.replace(/\D/g, "")));
        expect(counts.length).toBeGreaterThan(0);
        expect(Math.max(...counts), `counts shown: ${seen.join(", ")}`).toBeLessThanOrEqual(
          since1900,
        );
      }
    } finally {
      await overlay.context().close();
    }
  });

  it("the custom-item editor keeps its spacing: delete 16 px below the fields, its question 12 px, the empty text none", async () => {
    const p = await openEditor();
    const fieldsBottom = async () => {
      const box = (await p.locator(".streak-field-group").last().boundingBox())!;
      return box.y + box.height;
    };
    const top = async (selector: string) => (await p.locator(selector).boundingBox())!.y;
    expect((await top(".remove-streak-button")) - (await fieldsBottom())).toBeCloseTo(16, 1);
    await p.locator(".remove-streak-button").click();
    expect((await top(".streak-delete-confirm")) - (await fieldsBottom())).toBeCloseTo(12, 1);
    // The default document holds one item: deleting it empties the list.
    await p.locator(".confirm-delete-button").click();
    await p.waitForSelector(".empty-settings");
    const row = (await p.locator(".streak-selector-block").boundingBox())!;
    expect((await top(".empty-settings")) - (row.y + row.height)).toBeCloseTo(0, 1);
  });

  it("below 1120 px the preview hides behind a toggle whose choice the next visit keeps", async () => {
    const p = await openEditor({ width: 900, height: 720 });
    expect(await p.locator(".editor-preview-panel").count()).toBe(0);
    expect(await p.evaluate(() => localStorage.getItem("marrowquint-editor-preview"))).toBe(
      "closed",
    );
    await p.getByRole("button", { name: "プレビューを表示" }).click();
    expect(await p.locator(".editor-preview-panel").count()).toBe(1);
    expect(await p.evaluate(() => localStorage.getItem("marrowquint-editor-preview"))).toBe("open");
    // One column: the preview sits above the inspector.
    const panel = (await p.locator(".editor-preview-panel").boundingBox())!;
    const inspector = (await p.locator(".inspector").boundingBox())!;
    expect(inspector.y).toBeGreaterThan(panel.y + panel.height - 1);

    await p.setViewportSize({ width: 1200, height: 720 });
    await p.waitForFunction(() => !document.querySelector(".preview-toggle-button"));
    const wideInspector = (await p.locator(".inspector").boundingBox())!;
    const widePanel = (await p.locator(".editor-preview-panel").boundingBox())!;
    expect(wideInspector.x).toBeGreaterThan(widePanel.x + widePanel.width);
    expect(wideInspector.width).toBeCloseTo(360, 0);

    await p.setViewportSize({ width: 900, height: 720 });
    await p.getByRole("button", { name: "プレビューを閉じる" }).click();
    await p.locator(".wordmark").click();
    await p.locator(".board-edit-button").click();
    expect(await p.locator(".editor-preview-panel").count()).toBe(0);
  });
});
