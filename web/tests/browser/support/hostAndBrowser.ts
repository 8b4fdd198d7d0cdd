import type { Browser } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { launchChromium } from "./chromium";
import { startHost, type RunningHost } from "./host";

export interface HostAndBrowser {
  host: RunningHost;
  browser: Browser;
}

/**
 * One host and one chromium for all tests of the calling file: started before its first test,
 * stopped after its last. Read the fields inside tests and hooks, once they have started.
 * `scrollBars` gives the chromium classic scroll bars (see `launchChromium`).
 */
export function hostAndBrowser({ scrollBars = false } = {}): HostAndBrowser {
  const running = {} as HostAndBrowser;
  beforeAll(async () => {
    running.host = await startHost();
    running.browser = await launchChromium({ scrollBars });
  });
  afterAll(async () => {
    await running.browser?.close();
    await running.host?.stop();
  });
  return running;
}
