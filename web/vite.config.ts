import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    // Fonts must stay separate files: the host serves them with a year-long cache.
    assetsInlineLimit: 0,
    rolldownOptions: {
      output: {
        // Every name carries a content hash, so a changed file always gets a new address.
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    environment: "node",
    // The rendering tests take a few hundred milliseconds alone but many times that on a busy
    // shared machine; a bound that tight fails them for the machine, not for the page.
    testTimeout: 20_000,
    // make test runs these beside other tests. With a worker per core on a busy machine, some
    // workers do not finish starting within vitest's fixed minute, and their files fail unrun.
    maxWorkers: 2,
  },
});
