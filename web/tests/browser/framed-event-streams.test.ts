import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { hostDocumentWhere } from "./support/documents";
import { hostAndBrowser } from "./support/hostAndBrowser";
import { hostOrigin } from "./support/host";
import { openControlWindow } from "./support/pages";

const running = hostAndBrowser();
const framedStreams = 12;

// A same-site page (another loopback port) that frames the host's event stream many times: the
// browser allows six connections to the host, and each framed stream used to hold one for as
// long as the page stayed open.
let foreign: Server;
let foreignOrigin = "";

beforeAll(async () => {
  foreign = createServer((_request, response) => {
    response.writeHead(200, { "content-type": "text/html" });
    const frames = Array.from(
      { length: framedStreams },
      (_, i) => `<iframe id="f${i}" src="${hostOrigin}/api/events"></iframe>`,
    );
    response.end(`<!doctype html><title>foreign</title>${frames.join("")}`);
  });
  await new Promise<void>((done) => foreign.listen(0, "127.0.0.1", done));
  foreignOrigin = `http://127.0.0.1:${(foreign.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await new Promise((done) => foreign.close(done));
});

describe("event streams framed by a same-site page", () => {
  it("leave the control page's saves answering", async () => {
    const control = await openControlWindow(running.browser, { language: "ja" });
    const context = control.context();
    try {
      // The same browser profile, so the same six connections to the host.
      const attacker = await context.newPage();
      let answered = 0;
      attacker.on("response", (response) => {
        if (response.url() === `${hostOrigin}/api/events`) answered += 1;
      });
      await attacker.goto(foreignOrigin);
      await expect.poll(() => answered, { timeout: 15_000 }).toBeGreaterThanOrEqual(framedStreams);

      await control.bringToFront();
      await control.locator(".phase-switch .phase-select-button", { hasText: "学習" }).click();
      const saved = await hostDocumentWhere(
        (d) => d.session.phase === "study",
        "the study started while the framed streams were open",
      );
      expect(saved.session.phase).toBe("study");

      // The control page still follows the host's changes on its own stream.
      await control.locator(".phase-switch .phase-select-button", { hasText: "休憩" }).click();
      await hostDocumentWhere((d) => d.session.phase === "break", "the break");
      await attacker.close();
    } finally {
      await context.close();
    }
  });
});
