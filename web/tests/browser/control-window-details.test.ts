import type { Page } from "playwright-core";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { getDocument, hostDocumentWhere, putDocument, type Json } from "./support/documents";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { openControlWindow } from "./support/pages";

const running = hostAndBrowser();
let page: Page | undefined;
let defaults: Json;

beforeAll(async () => {
  defaults = await getDocument();
});

beforeEach(async () => {
  await putDocument(defaults);
});

afterEach(async () => {
  await page?.context().close();
  page = undefined;
});

async function openEditor(language: "ja" | "en" = "ja"): Promise<Page> {
  page = await openControlWindow(running.browser, { language });
  await page.locator(".board-edit-button").click();
  await page.waitForSelector(".editor-page");
  return page;
}

const weightOf = (p: Page, selector: string) =>
  p.locator(selector).evaluate((element) => getComputedStyle(element).fontWeight);

describe("buttons of the UI kit", () => {
  it("are set at the kit's weight 650 where no rule of their own sets one", async () => {
    const p = await openEditor();
    const weights: Record<string, string> = {};
    weights["＋ 追加"] = await weightOf(p, ".add-streak-button");
    await p.locator(".remove-streak-button").click();
    for (const name of ["キャンセル", "削除"])
      weights[name] = await p
        .locator(".streak-delete-confirm")
        .getByRole("button", { name, exact: true })
        .evaluate((element) => getComputedStyle(element).fontWeight);
    expect(weights).toEqual({
      "＋ 追加": "650",
      キャンセル: "650",
      削除: "650",
    });
  });
});

describe("colours of the UI kit's variants", () => {
  // What each variant draws, as token references; read back through the page's own tokens.
  const drawn = {
    primary: {
      rest: { color: "var(--surface)", background: "var(--ink)", opacity: "1" },
      hovered: { color: "var(--surface)", background: "var(--ink)", opacity: "0.88" },
    },
    ghost: {
      rest: { color: "var(--muted)", background: "transparent", opacity: "1" },
      hovered: { color: "var(--ink)", background: "var(--surface-hover)", opacity: "1" },
    },
    danger: {
      rest: { color: "var(--danger)", background: "transparent", opacity: "1" },
      hovered: { color: "#ef4444", background: "transparent", opacity: "1" },
    },
  };
  type Look = { color: string; background: string; opacity: string };

  it.each(["light", "dark"] as const)(
    "follow the tokens at rest and hovered, and reach the kit's own buttons (%s theme)",
    async (theme) => {
      page = await openControlWindow(running.browser, {
        language: "ja",
        storage: { "marrowquint-app-theme": theme },
      });
      expect(await page.locator("html").getAttribute("data-theme")).toBe(theme);
      // Transitions end at once, so a hovered colour is read in full.
      await page.emulateMedia({ reducedMotion: "reduce" });
      const expected = await page.evaluate((table) => {
        const probe = document.createElement("div");
        // Under reduced motion every property changes over 0.01 ms; the probe must not lag.
        probe.style.transition = "none";
        document.body.append(probe);
        const resolve = (value: string) => {
          probe.style.color = value;
          return getComputedStyle(probe).color;
        };
        const looks = Object.fromEntries(
          Object.entries(table).map(([variant, states]) => [
            variant,
            Object.fromEntries(
              Object.entries(states).map(([state, look]) => [
                state,
                { ...look, color: resolve(look.color), background: resolve(look.background) },
              ]),
            ),
          ]),
        );
        probe.remove();
        // Bare kit buttons, with no rule of a component of their own.
        for (const variant of Object.keys(table)) {
          const button = document.createElement("button");
          button.className = `ui-button ui-button--${variant} ui-button--md kit-probe-${variant}`;
          button.textContent = variant;
          document.body.prepend(button);
        }
        return looks;
      }, drawn);
      const lookOf = (selector: string) =>
        page!.locator(selector).evaluate((element) => {
          const style = getComputedStyle(element);
          return { color: style.color, background: style.backgroundColor, opacity: style.opacity };
        });
      const seen: Record<string, Record<string, Look>> = {};
      for (const variant of Object.keys(drawn)) {
        const selector = `.kit-probe-${variant}`;
        const rest = await lookOf(selector);
        await page.locator(selector).hover();
        await expect.poll(() => lookOf(selector)).toEqual(expected[variant].hovered);
        seen[variant] = { rest, hovered: await lookOf(selector) };
        await page.mouse.move(0, 0);
      }
      expect(seen).toEqual(expected);

      // "Restore defaults" is a ghost button of the editor's colour section.
      await page.locator(".board-edit-button").click();
      await page.getByRole("button", { name: "レイアウト", exact: true }).click();
      const restore = page.getByRole("button", { name: "初期設定に戻す" });
      expect(await restore.evaluate((element) => getComputedStyle(element).color)).toBe(
        expected.ghost.rest.color,
      );
    },
  );
});

describe("the custom-item editor", () => {
  it.each([
    { language: "ja", name: "毎朝のストレッチと腕立て伏せとスクワットと縄跳びを続けた日の記録" },
    // The widest Latin letter: every name up to the field's limit must fit.
    { language: "en", name: "W".repeat(32) },
  ] as const)(
    "stays inside its column with a 32-character name ($language)",
    async ({ language, name }) => {
      expect(name).toHaveLength(32);
      const [item] = defaults.settings.streaks;
      await putDocument({
        ...defaults,
        settings: { ...defaults.settings, streaks: [{ ...item, name }] },
      });
      for (const width of [1120, 1440]) {
        page = await openControlWindow(running.browser, {
          language,
          viewport: { width, height: 720 },
        });
        await page.locator(".board-edit-button").click();
        const field = page.locator(".streak-core-fields input");
        await expect.poll(() => field.inputValue()).toBe(name);
        const past = await page.evaluate(() => {
          const column = document.querySelector(".custom-items-section")!.getBoundingClientRect();
          const parts = [...document.querySelectorAll(".streak-editor, .streak-editor *")];
          return parts
            .filter((part) => part.getBoundingClientRect().right > column.right + 0.5)
            .map((part) => `${part.tagName.toLowerCase()}.${[...part.classList].join(".")}`);
        });
        expect(past, `at ${width} px`).toEqual([]);
        await page.context().close();
        page = undefined;
      }
    },
  );

  it("shows no Japanese for the untouched default item in the English UI", async () => {
    const p = await openEditor("en");
    const japanese = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/u;
    const textsOf = () =>
      p
        .locator(".streak-editor")
        .evaluate((editor: HTMLElement) => [
          ...editor.innerText.split("\n"),
          ...[...editor.querySelectorAll("input")].flatMap((input) => [
            input.value,
            input.placeholder,
          ]),
          ...[...editor.querySelectorAll("option")].map((option) => option.text),
          ...[...editor.querySelectorAll("[aria-label], [title]")].flatMap((element) => [
            element.getAttribute("aria-label") ?? "",
            element.getAttribute("title") ?? "",
          ]),
        ]);
    const shown = await textsOf();
    expect(shown).toEqual(
      expect.arrayContaining(["Workout", "times", "Current value for Workout"]),
    );
    expect(shown.filter((text) => japanese.test(text))).toEqual([]);
    await p.locator(".remove-streak-button").click();
    expect((await textsOf()).filter((text) => japanese.test(text))).toEqual([]);
  });
});

describe("the mouse wheel over a focused number field", () => {
  it.each([
    {
      name: "the off-stream hours",
      field: async (p: Page) => {
        await p.locator(".offstream-panel > summary").click();
        return p.locator(".offstream-field input").first();
      },
    },
    {
      name: "an item's count",
      field: async (p: Page) => {
        await p.locator(".board-edit-button").click();
        return p.locator(".count-fields input[type=number]");
      },
    },
  ])("scrolls the page and leaves $name as typed", async ({ field }) => {
    page = await openControlWindow(running.browser, {
      language: "ja",
      viewport: { width: 520, height: 480 },
    });
    const input = await field(page);
    await input.click();
    await input.fill("1");
    const scrolled = () => page!.evaluate(() => window.scrollY);
    // Bringing the field into view scrolled the page down; the wheel goes back up.
    const before = await scrolled();
    expect(before).toBeGreaterThan(0);
    await input.hover();
    await page.mouse.wheel(0, -120);
    await expect
      .poll(async () => ({
        scrolled: (await scrolled()) < before,
        value: await input.inputValue(),
      }))
      .toEqual({ scrolled: true, value: "1" });
    expect(await input.evaluate((element) => element === document.activeElement)).toBe(true);
  });
});

describe("a stored text longer than its limit", () => {
  it("is cut before an emoji it would split, and the next save is accepted", async () => {
    const note = `${"a".repeat(79)}😀`;
    await putDocument({ ...defaults, settings: { ...defaults.settings, note } });
    page = await openControlWindow(running.browser, { language: "ja" });
    await page.locator('[data-tour="phase-controls"] button').first().click();
    const stored = await hostDocumentWhere(
      (doc) => doc.session.phase === "study",
      "the study phase started after loading the long note",
    );
    expect(stored.settings.note).toBe("a".repeat(79));
  });
});

describe("small measures of the control window", () => {
  it("ends the eye switches of the lists in line with those of the section headings", async () => {
    const p = await openEditor();
    const rights = await p.evaluate(() => {
      const right = (element: Element) =>
        Math.round(element.getBoundingClientRect().right * 10) / 10;
      const lists = [...document.querySelectorAll(".visibility-list, .metric-slot-list")].map(
        (list) => Math.max(...[...list.querySelectorAll(".visibility-button")].map(right)),
      );
      const headings = [
        ...document.querySelectorAll(".settings-section-heading-with-action .visibility-button"),
      ].map(right);
      return [...lists, ...headings];
    });
    expect(rights.length).toBe(4);
    expect(new Set(rights).size, `right edges ${rights.join(", ")}`).toBe(1);
  });

  it.each(["ja", "en"] as const)(
    "puts a blank and 4 px between the contrast label and its figure (%s)",
    async (language) => {
      const p = await openEditor(language);
      await p.locator(".inspector-tabs button").nth(2).click();
      const spacing = await p.locator(".color-accessibility-row p").evaluate((line) => {
        const label = line.querySelector("strong")!.getBoundingClientRect();
        const figure = line.querySelector(".contrast-figure")!.getBoundingClientRect();
        const probe = document.createElement("span");
        probe.textContent = "\u00a0";
        line.append(probe);
        const blank = probe.getBoundingClientRect().width;
        probe.remove();
        return { gap: figure.left - label.right, blank, sameLine: figure.top === label.top };
      });
      expect(spacing.sameLine).toBe(true);
      expect(spacing.gap).toBeCloseTo(spacing.blank + 4, 1);
    },
  );

  // "幅" and "高さ" fit 30 px; "Width" and "Height" (some 35 and 39 px at 12 px) do not.
  it.each([
    { language: "ja", widened: false },
    { language: "en", widened: true },
  ] as const)(
    "gives the size buttons' labels a 30 px column, or their own width when wider, left-aligned with the number 8 px after it ($language)",
    async ({ language, widened }) => {
      page = await openControlWindow(running.browser, { language });
      await page.evaluate(() => document.fonts.ready);
      await page.locator(".header-obs-button").click();
      const buttons = await page.locator(".obs-size-button").evaluateAll((all) =>
        all.map((button) => {
          const box = button.getBoundingClientRect();
          const style = getComputedStyle(button);
          const start =
            box.left + parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth);
          const [label, number] = [button.children[0], button.children[1]].map((part) =>
            part.getBoundingClientRect(),
          );
          return {
            column: parseFloat(style.gridTemplateColumns),
            labelWidth: label.width,
            labelAt: label.left - start,
            numberAt: number.left - start,
          };
        }),
      );
      expect(buttons).toHaveLength(2);
      for (const { column, labelWidth, labelAt, numberAt } of buttons) {
        expect(column).toBeCloseTo(Math.max(30, labelWidth), 1);
        expect(column > 30).toBe(widened);
        expect(labelAt).toBeCloseTo(0, 1);
        expect(numberAt).toBeCloseTo(column + 8, 1);
      }
    },
  );
});
