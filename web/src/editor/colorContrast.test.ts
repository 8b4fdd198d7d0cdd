import { describe, expect, it } from "vitest";
import { defaultBoardAppearance } from "../document";
import type { Settings } from "../document/types";
import {
  activeColorPreset,
  blendOverBackdrop,
  colorPresets,
  contrastRating,
  contrastRatio,
  formatContrastRatio,
  matchingColorPreset,
  parseHexColor,
  presetPatch,
  restoreDefaultsPatch,
  secondaryTextContrast,
} from "./colorContrast";

type Colors = Parameters<typeof activeColorPreset>[0];

const dark: Colors = { colorPreset: "dark", ...colorPresets[0].colors };
const light: Colors = { colorPreset: "light", ...colorPresets[1].colors };

const contrastOf = (s: Colors) =>
  secondaryTextContrast(
    s.background,
    s.backgroundOpacity,
    s.secondaryTextColor ?? s.textColor,
    s.secondaryTextOpacity ?? 1,
  );

describe("secondary text contrast over black and white scenes", () => {
  it.each([
    // name, background, its opacity, text, its opacity, figure, rating
    ["dark preset: the white scene decides", "#000000", 0.78, "#a3a3a3", 1, "4.6", "AA"],
    ["light preset: the black scene decides", "#ffffff", 0.82, "#555555", 1, "4.9", "AA"],
    ["thin dark board", "#000000", 0.62, "#a3a3a3", 1, "2.5", "AA未満"],
    ["opaque white on opaque black", "#000000", 1, "#ffffff", 1, "21.0", "AAA"],
    ["text equal to an opaque background", "#336699", 1, "#336699", 1, "1.0", "AA未満"],
    ["transparent board: white scene gives 1", "#000000", 0, "#ffffff", 1, "1.0", "AA未満"],
    ["invisible text", "#000000", 1, "#ffffff", 0, "1.0", "AA未満"],
    ["just under 4.5 shows 4.5 but fails AA", "#000000", 1, "#747474", 1, "4.5", "AA未満"],
    ["three-digit colour counts as black", "#000000", 1, "#fff", 1, "1.0", "AA未満"],
    ["capitals read like lower case", "#000000", 1, "#FFFFFF", 1, "21.0", "AAA"],
  ])("%s", (_name, bg, bgOpacity, text, textOpacity, figure, rating) => {
    const ratio = secondaryTextContrast(bg, bgOpacity, text, textOpacity);
    expect(formatContrastRatio(ratio)).toBe(figure);
    expect(contrastRating(ratio)).toBe(rating);
  });

  it("takes the smaller of the two scenes", () => {
    // Over black the dark preset reaches 8.3; the reported figure is the white scene's 4.6.
    const overBlack = contrastRatio([163, 163, 163], [0, 0, 0]);
    expect(formatContrastRatio(overBlack)).toBe("8.3");
    const lightOverWhite = contrastRatio(
      blendOverBackdrop([85, 85, 85], 1, [255, 255, 255]),
      blendOverBackdrop([255, 255, 255], 0.82, [255, 255, 255]),
    );
    expect(formatContrastRatio(lightOverWhite)).toBe("7.5");
  });

  it("rates on the unrounded ratio at the exact thresholds", () => {
    expect([6.999, 7, 4.4999, 4.5, 1].map(contrastRating)).toEqual([
      "AA",
      "AAA",
      "AA未満",
      "AA",
      "AA未満",
    ]);
  });
});

describe("colour parsing and blending", () => {
  it.each([
    ["#a3a3a3", [163, 163, 163]],
    ["A3b2C1", [163, 178, 193]],
    ["#fff", [0, 0, 0]],
    ["", [0, 0, 0]],
    ["#12345g", [0, 0, 0]],
    ["##123456", [0, 0, 0]],
  ])("%j reads as %j", (text, rgb) => {
    expect(parseHexColor(text)).toEqual(rgb);
  });

  it("clamps the opacity and keeps fractions", () => {
    expect(blendOverBackdrop([255, 0, 100], 0.5, [0, 255, 0])).toEqual([127.5, 127.5, 50]);
    expect(blendOverBackdrop([255, 0, 0], 2, [0, 0, 0])).toEqual([255, 0, 0]);
    expect(blendOverBackdrop([255, 0, 0], -1, [9, 9, 9])).toEqual([9, 9, 9]);
  });
});

describe("which preset is shown as chosen", () => {
  it.each<[string, Colors, string]>([
    ["dark values", dark, "dark"],
    ["light values", light, "light"],
    ["stored light holding the dark values", { ...dark, colorPreset: "light" }, "dark"],
    ["stored dark with a thinner board", { ...dark, backgroundOpacity: 0.62 }, "custom"],
    ["stored custom with the dark values", { ...dark, colorPreset: "custom" }, "custom"],
    ["capital colour texts", { ...light, background: "#FFFFFF", textColor: "#111111" }, "light"],
    [
      "missing secondary colour and opacities read as the text colour at 1",
      {
        colorPreset: "dark",
        background: "#000000",
        backgroundOpacity: 0.78,
        textColor: "#a3a3a3",
      },
      "custom",
    ],
    [
      "missing opacities read as 1",
      {
        colorPreset: "dark",
        background: "#000000",
        backgroundOpacity: 0.78,
        textColor: "#ffffff",
        secondaryTextColor: "#a3a3a3",
      },
      "dark",
    ],
  ])("%s", (_name, settings, expected) => {
    expect(activeColorPreset(settings)).toBe(expected);
  });

  it("finds no preset for free colours", () => {
    expect(matchingColorPreset({ ...dark, textColor: "#fefefe" })).toBeNull();
  });

  it("uses the text colour at full opacity when the secondary members are missing", () => {
    const ratio = contrastOf({ background: "#000000", backgroundOpacity: 1, textColor: "#ffffff" });
    expect(formatContrastRatio(ratio)).toBe("21.0");
  });
});

describe("preset and restore writes", () => {
  it("a preset writes its key and all six colour members", () => {
    expect(presetPatch("light")).toEqual({
      colorPreset: "light",
      background: "#ffffff",
      backgroundOpacity: 0.82,
      textColor: "#111111",
      textOpacity: 1,
      secondaryTextColor: "#555555",
      secondaryTextOpacity: 1,
    });
  });

  it("the dark preset is exactly the default look", () => {
    const { secondaryTextDefaultVersion, boardAppearanceDefaultVersion, ...look } =
      defaultBoardAppearance;
    expect(secondaryTextDefaultVersion).toBe(4);
    expect(boardAppearanceDefaultVersion).toBe(3);
    expect(presetPatch("dark")).toEqual({ colorPreset: "dark", ...look });
  });

  it("restoring writes the dark preset with the migration markers and nothing else", () => {
    const patch = restoreDefaultsPatch();
    expect(patch).toEqual({
      colorPreset: "dark",
      background: "#000000",
      backgroundOpacity: 0.78,
      textColor: "#ffffff",
      textOpacity: 1,
      secondaryTextColor: "#a3a3a3",
      secondaryTextOpacity: 1,
      secondaryTextDefaultVersion: 4,
      boardAppearanceDefaultVersion: 3,
    } satisfies Partial<Settings>);
  });
});
