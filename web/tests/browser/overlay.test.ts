import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { getDocument, putDocument } from "./support/documents";
import { openOverlay, openPage } from "./support/pages";

const running = hostAndBrowser();

/** Alpha values of the screenshot's pixels in one column, read back through a canvas. */
async function alphaColumn(png: Buffer, x: number, ys: number[]): Promise<number[]> {
  const page = await running.browser.newPage();
  try {
    return await page.evaluate(
      async ({ data, x, ys }) => {
        const image = new Image();
        image.src = `data:image/png;base64,${data}`;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d")!;
        context.drawImage(image, 0, 0);
        return ys.map((y) => context.getImageData(x, y, 1, 1).data[3]);
      },
      { data: png.toString("base64"), x, ys },
    );
  } finally {
    await page.close();
  }
}

describe("overlay view", () => {
  it("shows the board of the host's default document", async () => {
    const page = await openOverlay(running.browser);
    try {
      const board = page.locator(".overlay-root > .board");
      const classes = (await board.getAttribute("class"))!.split(" ");
      expect(classes).toEqual(
        expect.arrayContaining([
          "board",
          "board-horizontal",
          "board-lang-ja",
          "board-font-sans",
          "board-translucent",
          "board-has-auxiliary-row",
          "board-auxiliary-rows-1",
        ]),
      );
      expect(await page.locator(".board-state").textContent()).toBe("待機中");
      expect(await page.locator(".board-timer").textContent()).toBe("00:00");
      expect(await page.locator(".board-message").textContent()).toBe("まもなく学習を始めます。");
      expect(await page.locator(".board-metrics-row .board-metric").allTextContents()).toEqual([
        "開始後0:00",
        "今日0:00",
      ]);
      expect(await page.locator(".board-streak").allTextContents()).toEqual(["筋トレ0回"]);
      expect(await page.locator("html").getAttribute("class")).toContain("overlay-page");
      // The board spans the page's full width at its top.
      const box = (await board.boundingBox())!;
      expect(box).toMatchObject({ x: 0, y: 0, width: 600 });
    } finally {
      await page.context().close();
    }
  });

  it("leaves the page transparent below the board and never scrolls", async () => {
    const page = await openOverlay(running.browser, "/overlay", { width: 600, height: 400 });
    try {
      const box = (await page.locator(".board").boundingBox())!;
      expect(box.height).toBeLessThan(300);
      const png = await page.screenshot({ omitBackground: true });
      const [inside, ...below] = await alphaColumn(png, 300, [
        Math.floor(box.height / 2),
        Math.ceil(box.height) + 2,
        Math.ceil(box.height) + 50,
        399,
      ]);
      expect(inside, "the board paints its translucent background").toBeGreaterThan(0);
      expect(below, "nothing paints below the board").toEqual([0, 0, 0]);
      const scroll = await page.evaluate(() => ({
        scrollHeight: document.documentElement.scrollHeight,
        clientHeight: document.documentElement.clientHeight,
        scrollbar: window.innerWidth - document.documentElement.clientWidth,
      }));
      expect(scroll.scrollbar).toBe(0);
      expect(scroll.scrollHeight).toBe(scroll.clientHeight);
    } finally {
      await page.context().close();
    }
  });

  it("cuts a board taller than the source at the source's bottom edge, at the board's own height", async () => {
    const roomy = await openOverlay(running.browser, "/overlay", { width: 600, height: 400 });
    const own = (await roomy.locator(".board").boundingBox())!.height;
    await roomy.context().close();
    const source = { width: 600, height: Math.floor(own / 2) };
    const page = await openOverlay(running.browser, "/overlay", source);
    try {
      const box = (await page.locator(".board").boundingBox())!;
      expect(box).toMatchObject({ x: 0, y: 0, width: 600 });
      expect(box.height).toBeCloseTo(own, 1);
      const scroll = await page.evaluate(() => ({
        page: document.documentElement.scrollHeight - document.documentElement.clientHeight,
        root: getComputedStyle(document.querySelector(".overlay-root")!).overflowY,
      }));
      expect(scroll).toEqual({ page: 0, root: "hidden" });
    } finally {
      await page.context().close();
    }
  });

  it("loads only the page's own script and sheet, while the control window loads its code", async () => {
    const scriptsAndSheets = (page: Page) =>
      page.evaluate(() =>
        performance
          .getEntriesByType("resource")
          .map((entry) => new URL(entry.name).pathname)
          .filter((path) => /\.(js|css)$/.test(path)),
      );
    const page = await openOverlay(running.browser);
    const control = await openPage(running.browser, "/");
    try {
      await control.waitForSelector(".app-shell", { timeout: 10_000 });
      const controlFiles = await scriptsAndSheets(control);
      const overlayFiles = await scriptsAndSheets(page);
      // The two files that the page itself names.
      const pageFiles = await page.evaluate(() =>
        [...document.querySelectorAll("script[src], link[rel=stylesheet]")].map(
          (element) =>
            new URL((element as HTMLScriptElement).src || (element as HTMLLinkElement).href)
              .pathname,
        ),
      );
      expect(overlayFiles.sort()).toEqual(pageFiles.sort());
      const later = controlFiles.filter((path) => !pageFiles.includes(path));
      expect(
        later.some((path) => path.endsWith(".js")),
        `control window loaded ${controlFiles}`,
      ).toBe(true);
    } finally {
      await page.context().close();
      await control.context().close();
    }
  });

  it("shows a document that another client stores, without a reload", async () => {
    const page = await openOverlay(running.browser);
    try {
      const doc = await getDocument();
      doc.settings.note = "今日は英単語を100個";
      doc.settings.language = "en";
      await putDocument(doc);
      await page.waitForSelector(".board-note", { timeout: 5000 });
      expect(await page.locator(".board-note").textContent()).toBe("今日は英単語を100個");
      expect(await page.locator(".board-state").textContent()).toBe("Ready");
    } finally {
      await page.context().close();
    }
  });

  it("counts a running study phase down by its own clock", async () => {
    const page = await openOverlay(running.browser);
    try {
      const doc = await getDocument();
      doc.settings.language = "en";
      const now = Date.now();
      doc.session = {
        ...doc.session,
        phase: "study",
        tracking: true,
        intervalCompleted: false,
        phaseStartedAt: now,
        phaseEndsAt: now + 25 * 60_000,
        pausedRemainingSeconds: null,
        pauseReason: null,
        lastCheckpointAt: now,
      };
      await putDocument(doc);
      await page.waitForFunction(
        () => document.querySelector(".board-state")?.textContent === "Studying",
      );
      const first = await page.locator(".board-timer").textContent();
      expect(first).toMatch(/^2[45]:\d\d$/);
      // No document arrives meanwhile: only the page's clock moves the timer.
      await page.waitForFunction(
        (shown) => document.querySelector(".board-timer")?.textContent !== shown,
        first,
        { timeout: 5000 },
      );
      const toSeconds = (clock: string) => {
        const [m, s] = clock.split(":").map(Number);
        return m * 60 + s;
      };
      const second = await page.locator(".board-timer").textContent();
      expect(toSeconds(first!) - toSeconds(second!)).toBeGreaterThanOrEqual(1);
      // The overlay never writes: the host still holds the document stored above.
      expect((await getDocument()).session.lastCheckpointAt).toBe(now);
    } finally {
      await page.context().close();
    }
  });

  it.each(["/overlay?view=x", "/?view=overlay", "/?view=overlay&view=x"])(
    "%s gives the overlay view",
    async (path) => {
      const page = await openOverlay(running.browser, path);
      try {
        expect(await page.locator(".app-shell").count()).toBe(0);
      } finally {
        await page.context().close();
      }
    },
  );

  it.each(["/", "/overlay/", "/?view=Overlay", "/Overlay"])(
    "%s gives the control window",
    async (path) => {
      const page = await openPage(running.browser, path);
      try {
        await page.waitForSelector(".app-shell", { timeout: 10_000 });
        expect(await page.locator(".overlay-root").count()).toBe(0);
        expect((await page.locator("html").getAttribute("class")) ?? "").not.toContain(
          "overlay-page",
        );
      } finally {
        await page.context().close();
      }
    },
  );
});
