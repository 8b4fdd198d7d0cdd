// Shared steps of the overlay and board-size browser tests: documents on the real host and
// overlay pages in chromium.
import type { Browser, Page } from "playwright-core";
import { hostOrigin } from "./support/host";

export type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

export async function getDocument(): Promise<Json> {
  const response = await fetch(`${hostOrigin}/api/state`);
  if (!response.ok) throw new Error(`GET /api/state answered ${response.status}`);
  return (await response.json()) as Json;
}

/** Stores `doc` as another client would, stamped above whatever the host holds. */
export async function putDocument(doc: Json): Promise<Json> {
  const current = await getDocument();
  const stamp = Math.max(Date.now(), Number(current.updatedAt ?? 0) + 1);
  const body = { ...doc, updatedAt: stamp, settingsUpdatedAt: stamp, sessionUpdatedAt: stamp };
  const response = await fetch(`${hostOrigin}/api/state`, {
    method: "PUT",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (response.status !== 200) throw new Error(`PUT /api/state answered ${response.status}`);
  return body;
}

/** A page with a Japanese browser language, so the board keeps the stored Japanese texts. */
export async function openPage(
  browser: Browser,
  path: string,
  viewport = { width: 600, height: 400 },
): Promise<Page> {
  const context = await browser.newContext({ locale: "ja-JP", viewport });
  const page = await context.newPage();
  await page.goto(`${hostOrigin}${path}`);
  return page;
}

export async function openOverlay(
  browser: Browser,
  path = "/overlay",
  viewport = { width: 600, height: 400 },
): Promise<Page> {
  const page = await openPage(browser, path, viewport);
  await page.waitForSelector(".overlay-root .board", { timeout: 10_000 });
  // Measure only with the faces in use loaded: layout starts their loads, so wait once more
  // after a frame.
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((done) => requestAnimationFrame(() => done(undefined)));
    await document.fonts.ready;
  });
  return page;
}
