import type { Page } from "playwright-core";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { getDocument, hostDocumentWhere, putDocument, type Json } from "./support/documents";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow, openOverlay } from "./support/pages";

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

const countItem = (id: string, name: unknown, visible: unknown = true) => ({
  id,
  name,
  kind: "count",
  count: 3,
  unit: "冊",
  visible,
});

function withSettings(settings: Json): Json {
  return { ...defaults, settings: { ...defaults.settings, ...settings } };
}

const widgetsWith = (visibleOf: Record<string, unknown>) =>
  defaults.settings.widgets.map((entry: Json) =>
    entry.id in visibleOf ? { ...entry, visible: visibleOf[entry.id] } : entry,
  );

// Documents as another writer might store them: each is taken by the host and must show a board.
// Built once the host has handed out its default document.
const oddDocuments: Array<[string, () => Json, string[]]> = [
  [
    "an item named by an object",
    () => withSettings({ streaks: [countItem("a", { ja: "読書", en: "Reading" })] }),
    ["カスタム項目3冊"],
  ],
  [
    "an item named by a number",
    () => withSettings({ streaks: [countItem("b", 42)] }),
    ["カスタム項目3冊"],
  ],
  [
    "an item with a null name beside a named one",
    () => withSettings({ streaks: [countItem("c", null), countItem("d", "本")] }),
    ["カスタム項目3冊", "本3冊"],
  ],
  [
    "items shown by the text false and the number 1",
    () => withSettings({ streaks: [countItem("e", "英単語", "false"), countItem("f", "本", 1)] }),
    [],
  ],
];

describe("documents whose members are of an odd kind", () => {
  it("the overlay shows a board for each, then the next good document", async () => {
    page = await openOverlay(running.browser);
    for (const [name, doc, items] of oddDocuments) {
      await putDocument(doc());
      await expect
        .poll(() => page!.locator(".board-streak").allTextContents(), { message: name })
        .toEqual(items);
      expect(await page.locator(".overlay-root .board").count(), name).toBe(1);

      const note = `次の文書: ${name}`;
      await putDocument(withSettings({ note }));
      await expect
        .poll(() => page!.locator(".board-note").textContent(), { message: name })
        .toBe(note);
    }
  });

  it("the overlay hides a widget whose visible is not true, as the editor shows it", async () => {
    await putDocument(
      withSettings({ widgets: widgetsWith({ timer: "false", state: 1 }), note: "メモ" }),
    );
    page = await openOverlay(running.browser);
    await page.waitForSelector(".board-note");
    expect(await page.locator("[data-widget=timer]").count()).toBe(0);
    expect(await page.locator("[data-widget=state]").count()).toBe(0);
    await page.context().close();

    page = await openControlWindow(running.browser, { language: "ja" });
    await page.locator(".board-edit-button").click();
    for (const label of ["残り時間", "状態"]) {
      const toggle = page.getByRole("button", { name: `${label}を表示する`, exact: true });
      expect(await toggle.getAttribute("aria-pressed"), label).toBe("false");
      expect(await toggle.evaluate((el) => el.classList.contains("visible")), label).toBe(false);
    }
  });

  it("the editor opens on items named by an object, a number and null; they can be renamed and deleted", async () => {
    await putDocument(
      withSettings({
        streaks: [
          countItem("object", { ja: "読書", en: "Reading" }),
          countItem("number", 7),
          countItem("null", null),
        ],
      }),
    );
    page = await openControlWindow(running.browser, { language: "ja" });
    await page.locator(".board-edit-button").click();
    await page.waitForSelector(".editor-page .streak-editor");
    expect(await page.locator(".editor-canvas .board-streak").count()).toBe(3);

    const selector = page.getByLabel("編集する項目", { exact: true });
    const name = page.locator(".streak-core-fields input");
    await selector.selectOption("number");
    expect(await name.inputValue()).toBe("");
    await name.fill("読書");
    await hostDocumentWhere(
      (d) => d.settings.streaks.find((item: Json) => item.id === "number")?.name === "読書",
      "the renamed item",
      "settings",
    );

    await selector.selectOption("object");
    await page.locator(".remove-streak-button").click();
    await page.locator(".confirm-delete-button").click();
    await selector.selectOption("null");
    await page.locator(".remove-streak-button").click();
    await page.locator(".confirm-delete-button").click();
    const doc = await hostDocumentWhere(
      (d) => d.settings.streaks.length === 1,
      "only the renamed item",
      "settings",
    );
    expect(doc.settings.streaks[0]).toMatchObject({ id: "number", name: "読書", count: 3 });
    await expect
      .poll(() => page!.locator(".editor-canvas .board-streak").allTextContents())
      .toEqual(["読書3冊"]);
  });
});
