import { defineConfig } from "vitest/config";

// Browser tests drive Debian's chromium against the real host on its one port, so one file at a
// time here; CTest runs each file by itself in a network of its own, side by side.
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    fileParallelism: false,
    // Generous: files run side by side, and a starved chromium takes many times its usual time.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
