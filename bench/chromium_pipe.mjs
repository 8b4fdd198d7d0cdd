// Chromium driven over its DevTools pipe with no agent on beyond what a figure reads. OBS shows the
// overlay with no DevTools attached; a driver's network agent records the script's stack at every
// request, which makes V8 parse the page's script a second time for its positions, a cost no
// viewer's browser pays and a page with no request never shows.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// Every answer and event the bench waits for comes within this, or the bench fails saying which.
const answerLimitMs = 60_000;

function within(promise, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`chromium: no ${what} within ${answerLimitMs / 1000} s`)),
      answerLimitMs,
    );
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

export async function launchChromium({ executable, flags, locale }) {
  const profile = mkdtempSync(join(tmpdir(), "quenlark-bench-chromium-"));
  const child = spawn(
    executable,
    [
      ...flags,
      "--headless",
      "--no-sandbox",
      "--remote-debugging-pipe",
      `--user-data-dir=${profile}`,
    ],
    { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] },
  );
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr = (stderr + chunk).slice(-4000)));
  const [toBrowser, fromBrowser] = [child.stdio[3], child.stdio[4]];

  let lastId = 0;
  const calls = new Map();
  const listeners = new Set();
  let pending = "";
  const ended = new Promise((done) => child.once("exit", done));
  ended.then(() => {
    for (const { reject } of calls.values()) reject(new Error(`chromium ended: ${stderr}`));
    calls.clear();
  });
  fromBrowser.on("error", () => {});
  toBrowser.on("error", () => {});
  fromBrowser.on("data", (chunk) => {
    pending += chunk;
    for (let end; (end = pending.indexOf("\0")) >= 0;) {
      const message = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      const call = message.id !== undefined && calls.get(message.id);
      if (call) {
        calls.delete(message.id);
        if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
        else call.resolve(message.result);
      } else if (message.method) {
        for (const listener of listeners) listener(message);
      }
    }
  });
  const send = (method, params = {}, sessionId) =>
    within(
      new Promise((resolve, reject) => {
        const id = ++lastId;
        calls.set(id, { method, resolve, reject });
        toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
      }),
      `answer to ${method}`,
    );
  const nextEvent = (method, sessionId) =>
    new Promise((resolve) => {
      const listener = (message) => {
        if (message.method !== method || message.sessionId !== sessionId) return;
        listeners.delete(listener);
        resolve(message.params);
      };
      listeners.add(listener);
    });

  const { userAgent } = await send("Browser.getVersion");

  async function newContext({ width, height, initScript }) {
    const { browserContextId } = await send("Target.createBrowserContext", {
      disposeOnDetach: true,
    });
    async function newPage(url) {
      const { targetId } = await send("Target.createTarget", {
        url: "about:blank",
        browserContextId,
        newWindow: true,
      });
      const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
      const call = (method, params) => send(method, params, sessionId);
      await call("Page.enable");
      const metrics = { width, height, deviceScaleFactor: 1, mobile: false };
      await call("Emulation.setDeviceMetricsOverride", metrics);
      await call("Emulation.setLocaleOverride", { locale });
      await call("Emulation.setUserAgentOverride", { userAgent, acceptLanguage: locale });
      if (initScript) await call("Page.addScriptToEvaluateOnNewDocument", { source: initScript });
      const committed = nextEvent("Page.frameNavigated", sessionId);
      await call("Page.navigate", { url });
      await within(committed, `navigation to ${url}`);
      return {
        send: call,
        async evaluate(expression) {
          const { result, exceptionDetails } = await call("Runtime.evaluate", {
            expression,
            awaitPromise: true,
            returnByValue: true,
          });
          if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.text}`);
          return result.value;
        },
        close: () => send("Target.closeTarget", { targetId }),
      };
    }
    return {
      newPage,
      close: () => send("Target.disposeBrowserContext", { browserContextId }),
    };
  }

  return {
    newContext,
    async close() {
      await send("Browser.close").catch(() => {});
      await ended;
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
