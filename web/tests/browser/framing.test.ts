import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { getDocument } from "./support/documents";
import { hostOrigin } from "./support/host";

const running = hostAndBrowser();

// A foreign page: another origin (another port) that frames whatever its query names.
let foreign: Server;
let foreignOrigin = "";

beforeAll(async () => {
  foreign = createServer((request, response) => {
    const framed = new URL(request.url ?? "/", "http://x").searchParams.get("frame") ?? "/";
    response.writeHead(200, { "content-type": "text/html" });
    response.end(
      `<!doctype html><title>foreign</title>` +
        `<iframe id="framed" width="600" height="400" src="${hostOrigin}${framed}"></iframe>`,
    );
  });
  await new Promise<void>((done) => foreign.listen(0, "127.0.0.1", done));
  foreignOrigin = `http://127.0.0.1:${(foreign.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await new Promise((done) => foreign.close(done));
});

async function openForeignPage(framed: string) {
  const context = await running.browser.newContext({ locale: "en-US" });
  const page = await context.newPage();
  await page.goto(`${foreignOrigin}/?frame=${encodeURIComponent(framed)}`);
  const frame = page.frames().find((f) => f !== page.mainFrame());
  if (!frame) throw new Error("the foreign page has no frame");
  return { context, frame };
}

describe("framing by a foreign page", () => {
  it("shows nothing of the control view and leaves the stored document as it was", async () => {
    // An English browser and the untouched default document: the control view would localise
    // the document on its first load.
    const before = await getDocument();
    const { context, frame } = await openForeignPage("/");
    try {
      // Long enough for the page's first-run save, had it loaded.
      await new Promise((done) => setTimeout(done, 2000));
      expect(await getDocument()).toEqual(before);
      expect(frame.url()).not.toBe(`${hostOrigin}/`);
      expect(await frame.locator("#root").count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it("still renders the overlay view, which people compose into their own pages", async () => {
    for (const path of ["/overlay", "/?view=overlay"]) {
      const { context, frame } = await openForeignPage(path);
      try {
        await frame.waitForSelector(".overlay-root .board", { timeout: 10_000 });
        expect(frame.url()).toBe(`${hostOrigin}${path}`);
      } finally {
        await context.close();
      }
    }
  });
});
