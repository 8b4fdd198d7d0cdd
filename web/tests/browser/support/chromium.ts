import { chromium, type Browser } from "playwright-core";
// Shared with the benchmark. The resolver rule keeps chromium from looking up anything but the
// host under test; the rest keep it from reaching out or drawing on a GPU.
import flags from "./chromium-flags.json";

export async function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_BIN ?? "/usr/bin/chromium",
    headless: true,
    args: flags,
  });
}
