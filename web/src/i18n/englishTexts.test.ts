import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { controlTourSteps, editorTourSteps } from "../tour/steps";
import { englishTexts } from "./englishTexts";

const sourceRoot = join(import.meta.dirname, "..");

/** Literal texts passed to `t(...)` in the files of the given folders. */
function translatedLiterals(folders: string[]): string[] {
  const found: string[] = [];
  for (const folder of folders) {
    for (const name of readdirSync(join(sourceRoot, folder))) {
      if (!/\.tsx?$/.test(name) || name.includes(".test.")) continue;
      const source = readFileSync(join(sourceRoot, folder, name), "utf8");
      // t("…"), t("…", values) and translate(language, "…", values).
      const calls = /\b(?:t|translate)\(\s*(?:\w+,\s*)?"([^"]+)"\s*[,)]/g;
      for (const match of source.matchAll(calls)) found.push(match[1]);
    }
  }
  return found;
}

/** The text of every page source file but the tests and the table itself. */
function pageSources(folder = sourceRoot): string {
  let text = "";
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) text += pageSources(path);
    else if (
      /\.tsx?$/.test(entry.name) &&
      !entry.name.includes(".test.") &&
      entry.name !== "englishTexts.ts"
    )
      text += readFileSync(path, "utf8");
  }
  return text;
}

describe("englishTexts", () => {
  it("has an English text for no Japanese text that the page no longer shows", () => {
    const sources = pageSources();
    const unused = Object.keys(englishTexts).filter((japanese) => !sources.includes(japanese));
    expect(unused).toEqual([]);
  });

  it("gives each English text free of stray blanks but for the counter", () => {
    const entries = Object.entries(englishTexts);
    for (const [key, english] of entries) {
      expect(english, key).not.toBe("");
      if (key !== "文字") expect(english.trim(), key).toBe(english);
    }
    // The counter follows the figures directly, so its English needs its own leading blank.
    expect(englishTexts["文字"]).toBe(" characters");
  });

  it("has no entry for the contrast ratings that read the same in both languages", () => {
    expect(Object.hasOwn(englishTexts, "AAA")).toBe(false);
    expect(Object.hasOwn(englishTexts, "AA")).toBe(false);
    expect(englishTexts["AA未満"]).toBe("Below AA");
  });

  it("translates every tour step", () => {
    for (const step of [...controlTourSteps, ...editorTourSteps]) {
      expect(englishTexts, step.title).toHaveProperty([step.title]);
      expect(englishTexts, step.description).toHaveProperty([step.description]);
    }
  });

  it("translates every text that the board, the frame, the tour, the control page and the board editor pass to t", () => {
    const literals = translatedLiterals(["board", "shell", "tour", "control", "editor"]);
    expect(literals.length).toBeGreaterThan(20);
    const missing = literals.filter((text) => !Object.hasOwn(englishTexts, text));
    expect(missing).toEqual([]);
  });
});
