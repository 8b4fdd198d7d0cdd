import { chromium, type Browser } from "playwright-core";
// Shared with the benchmark. The resolver rule keeps chromium from looking up anything but the
// host under test; the rest keep it from reaching out or drawing on a GPU.
import flags from "./chromium-flags.json";

/**
 * `scrollBars` keeps the classic scroll bars that a headless chromium hides by default, for tests
 * of what lies under or on them.
 */
export async function launchChromium({ scrollBars = false } = {}): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_BIN ?? "/usr/bin/chromium",
    headless: true,
    args: flags,
    ...(scrollBars && { ignoreDefaultArgs: ["--hide-scrollbars"] }),
  });
}
