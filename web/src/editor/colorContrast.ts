import { defaultBoardAppearance } from "../document";
import type { ColorPreset, Settings } from "../document/types";

export type Rgb = readonly [number, number, number];

export type PresetKey = Exclude<ColorPreset, "custom">;

export interface PresetColors {
  background: string;
  backgroundOpacity: number;
  textColor: string;
  textOpacity: number;
  secondaryTextColor: string;
  secondaryTextOpacity: number;
}

export interface ColorPresetEntry {
  key: PresetKey;
  /** Japanese source text, shown through `t`. */
  label: string;
  colors: PresetColors;
}

// The dark preset is the default look, so it reads from the same constants as the defaults.
export const colorPresets: readonly ColorPresetEntry[] = [
  {
    key: "dark",
    label: "ダーク",
    colors: {
      background: defaultBoardAppearance.background,
      backgroundOpacity: defaultBoardAppearance.backgroundOpacity,
      textColor: defaultBoardAppearance.textColor,
      textOpacity: defaultBoardAppearance.textOpacity,
      secondaryTextColor: defaultBoardAppearance.secondaryTextColor,
      secondaryTextOpacity: defaultBoardAppearance.secondaryTextOpacity,
    },
  },
  {
    key: "light",
    label: "ライト",
    colors: {
      background: "#ffffff",
      backgroundOpacity: 0.82,
      textColor: "#111111",
      textOpacity: 1,
      secondaryTextColor: "#555555",
      secondaryTextOpacity: 1,
    },
  },
];

const sixHexDigits = /^[0-9a-f]{6}$/i;
const black: Rgb = [0, 0, 0];

/** Reads "#rrggbb"; anything else (three digits, stray characters) counts as black. */
export function parseHexColor(text: string): Rgb {
  const digits = typeof text === "string" ? text.replace("#", "") : "";
  if (!sixHexDigits.test(digits)) return black;
  return [
    parseInt(digits.slice(0, 2), 16),
    parseInt(digits.slice(2, 4), 16),
    parseInt(digits.slice(4, 6), 16),
  ];
}

/** Straight alpha blend on the 0..255 values, no linearising and no rounding. */
export function blendOverBackdrop(color: Rgb, opacity: number, backdrop: Rgb): Rgb {
  const a = Math.min(1, Math.max(0, Number.isFinite(opacity) ? opacity : 0));
  return [
    color[0] * a + backdrop[0] * (1 - a),
    color[1] * a + backdrop[1] * (1 - a),
    color[2] * a + backdrop[2] * (1 - a),
  ];
}

function linearChannel(value: number): number {
  const s = value / 255;
  return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
}

export function relativeLuminance([r, g, b]: Rgb): number {
  return 0.2126 * linearChannel(r) + 0.7152 * linearChannel(g) + 0.0722 * linearChannel(b);
}

export function contrastRatio(x: Rgb, y: Rgb): number {
  const a = relativeLuminance(x);
  const b = relativeLuminance(y);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

/** Worst contrast of the text on the board over a black and over a white scene. */
export function secondaryTextContrast(
  background: string,
  backgroundOpacity: number,
  textColor: string,
  textOpacity: number,
): number {
  const backgroundRgb = parseHexColor(background);
  const textRgb = parseHexColor(textColor);
  let worst = Infinity;
  for (const v of [0, 255]) {
    const board = blendOverBackdrop(backgroundRgb, backgroundOpacity, [v, v, v]);
    const text = blendOverBackdrop(textRgb, textOpacity, board);
    worst = Math.min(worst, contrastRatio(text, board));
  }
  return worst;
}

export type ContrastRating = "AAA" | "AA" | "AA未満";

export function contrastRating(ratio: number): ContrastRating {
  if (ratio >= 7) return "AAA";
  if (ratio >= 4.5) return "AA";
  return "AA未満";
}

/** One decimal, a tie rounding up. */
export function formatContrastRatio(ratio: number): string {
  return (Math.round(ratio * 10) / 10).toFixed(1);
}

type ColorSettings = Pick<Settings, "background" | "backgroundOpacity" | "textColor"> &
  Partial<Pick<Settings, "textOpacity" | "secondaryTextColor" | "secondaryTextOpacity">> & {
    colorPreset?: unknown;
  };

/** The colours as the editor shows them, with the missing members read in. */
export function shownColors(settings: ColorSettings): PresetColors {
  return {
    background: settings.background,
    backgroundOpacity: settings.backgroundOpacity,
    textColor: settings.textColor,
    textOpacity: settings.textOpacity ?? 1,
    secondaryTextColor: settings.secondaryTextColor ?? settings.textColor,
    secondaryTextOpacity: settings.secondaryTextOpacity ?? 1,
  };
}

const lower = (text: unknown) => (typeof text === "string" ? text.toLowerCase() : text);

export function matchingColorPreset(settings: ColorSettings): PresetKey | null {
  const shown = shownColors(settings);
  const found = colorPresets.find(
    ({ colors }) =>
      lower(shown.background) === colors.background &&
      lower(shown.textColor) === colors.textColor &&
      lower(shown.secondaryTextColor) === colors.secondaryTextColor &&
      shown.backgroundOpacity === colors.backgroundOpacity &&
      shown.textOpacity === colors.textOpacity &&
      shown.secondaryTextOpacity === colors.secondaryTextOpacity,
  );
  return found ? found.key : null;
}

/** A stored "custom" forces free choice; otherwise the colours themselves decide. */
export function activeColorPreset(settings: ColorSettings): ColorPreset {
  if (settings.colorPreset === "custom") return "custom";
  return matchingColorPreset(settings) ?? "custom";
}

export function presetPatch(key: PresetKey): Partial<Settings> {
  const entry = colorPresets.find((preset) => preset.key === key);
  return entry ? { colorPreset: key, ...entry.colors } : {};
}

export function restoreDefaultsPatch(): Partial<Settings> {
  return { colorPreset: "dark", ...defaultBoardAppearance };
}
