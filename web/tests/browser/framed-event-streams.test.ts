import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { hostDocumentWhere } from "./support/documents";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { hostOrigin } from "./support/host";
import { openControlWindow } from "./support/pages";

const running = hostAndBrowser();
const streamCount = 12;
const streamUrl = `${hostOrigin}/api/events`;
// Twelve windows open one after another: generous on a loaded machine.
const testTime = 90_000;

// A same-site page (another loopback port) that asks the browser for the host's event stream many
// times, as frames or as windows of their own: the browser allows six connections to the host, and
// each such stream used to hold one for as long as it stayed open.
let foreign: Server;
let foreignOrigin = "";

beforeAll(async () => {
  foreign = createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html" });
    if (request.url === "/frames") {
      const frames = Array.from(
        { length: streamCount },
        (_, i) => `<iframe id="f${i}" src="${streamUrl}"></iframe>`,
      );
      response.end(`<!doctype html><title>frames</title>${frames.join("")}`);
    } else {
      response.end(
        `<!doctype html><title>windows</title><a id="open" href="${streamUrl}" target="_blank">open</a>`,
      );
    }
  });
  await new Promise<void>((done) => foreign.listen(0, "127.0.0.1", done));
  foreignOrigin = `http://127.0.0.1:${(foreign.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await new Promise((done) => foreign.close(done));
});

// Studies and breaks from the control page: each save reaches the host, and the page still follows
// the host's changes on its own stream.
async function savesStillAnswer(control: Page) {
  await control.bringToFront();
  await control.locator(".phase-switch .phase-select-button", { hasText: "学習" }).click();
  const saved = await hostDocumentWhere(
    (d) => d.session.phase === "study",
    "the study started while the foreign streams were open",
  );
  expect(saved.session.phase).toBe("study");
  await control.locator(".phase-switch .phase-select-button", { hasText: "休憩" }).click();
  await hostDocumentWhere((d) => d.session.phase === "break", "the break");
}

describe("event streams asked for by a same-site page", () => {
  it(
    "as frames leave the control page's saves answering",
    async () => {
      const control = await openControlWindow(running.browser, { language: "ja" });
      const context = control.context();
      try {
        // The same browser profile, so the same six connections to the host.
        const attacker = await context.newPage();
        let answered = 0;
        attacker.on("response", (response) => {
          if (response.url() === streamUrl) answered += 1;
        });
        await attacker.goto(`${foreignOrigin}/frames`);
        await expect.poll(() => answered, { timeout: 45_000 }).toBeGreaterThanOrEqual(streamCount);
        await savesStillAnswer(control);
        await attacker.close();
      } finally {
        await context.close();
      }
    },
    testTime,
  );

  it(
    "as windows of their own leave the control page's saves answering",
    async () => {
      const control = await openControlWindow(running.browser, { language: "ja" });
      const context = control.context();
      try {
        const attacker = await context.newPage();
        await attacker.goto(`${foreignOrigin}/windows`);
        // Each click opens one window that navigates to the stream; a frame's refusal does not
        // apply to a window of its own.
        let answered = 0;
        context.on("response", (response) => {
          if (response.url() === streamUrl) answered += 1;
        });
        for (let i = 0; i < streamCount; i += 1) {
          await attacker.bringToFront();
          await Promise.all([context.waitForEvent("page"), attacker.locator("#open").click()]);
        }
        await expect.poll(() => answered, { timeout: 45_000 }).toBeGreaterThanOrEqual(streamCount);
        await savesStillAnswer(control);
      } finally {
        await context.close();
      }
    },
    testTime,
  );
});
