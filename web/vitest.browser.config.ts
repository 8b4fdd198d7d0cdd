import { defineConfig } from "vitest/config";

// Browser tests drive Debian's chromium against the real host; they share one port, so one file at a time.
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
