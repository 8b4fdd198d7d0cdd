import { useMemo } from "react";
import type { Settings } from "../document/types";
import type { PatchSettings } from "../store/edits";
import { Button, SegmentedControl, SegmentedOption, joinClassNames, useI18n } from "../ui";
import {
  activeColorPreset,
  colorPresets,
  contrastRating,
  formatContrastRatio,
  presetPatch,
  restoreDefaultsPatch,
  secondaryTextContrast,
  shownColors,
  type PresetColors,
} from "./colorContrast";
import "./colorSettings.css";

type ColorMember = "background" | "textColor" | "secondaryTextColor";
type OpacityMember = "backgroundOpacity" | "textOpacity" | "secondaryTextOpacity";

const colorRows: readonly {
  name: string;
  swatchTitle: string;
  colorLabel: string;
  color: ColorMember;
  opacityLabel: string;
  opacity: OpacityMember;
}[] = [
  {
    name: "背景",
    swatchTitle: "背景色を選ぶ",
    colorLabel: "背景色",
    color: "background",
    opacityLabel: "背景の不透明度",
    opacity: "backgroundOpacity",
  },
  {
    name: "メイン文字",
    swatchTitle: "文字色を選ぶ",
    colorLabel: "文字色",
    color: "textColor",
    opacityLabel: "文字の不透明度",
    opacity: "textOpacity",
  },
  {
    name: "補助文字",
    swatchTitle: "補助文字色を選ぶ",
    colorLabel: "補助文字色",
    color: "secondaryTextColor",
    opacityLabel: "補助文字の不透明度",
    opacity: "secondaryTextOpacity",
  },
];

export interface ColorSettingsProps {
  settings: Settings;
  patchSettings: PatchSettings;
}

export function ColorSettings({ settings, patchSettings }: ColorSettingsProps) {
  const { t } = useI18n();
  const {
    colorPreset,
    background,
    backgroundOpacity,
    textColor,
    textOpacity,
    secondaryTextColor,
    secondaryTextOpacity,
  } = settings;

  const { shown, active, ratio } = useMemo(() => {
    const colors = {
      colorPreset,
      background,
      backgroundOpacity,
      textColor,
      textOpacity,
      secondaryTextColor,
      secondaryTextOpacity,
    };
    const shownValues: PresetColors = shownColors(colors);
    return {
      shown: shownValues,
      active: activeColorPreset(colors),
      ratio: secondaryTextContrast(
        shownValues.background,
        shownValues.backgroundOpacity,
        shownValues.secondaryTextColor,
        shownValues.secondaryTextOpacity,
      ),
    };
  }, [
    colorPreset,
    background,
    backgroundOpacity,
    textColor,
    textOpacity,
    secondaryTextColor,
    secondaryTextOpacity,
  ]);
  const rating = contrastRating(ratio);

  return (
    <>
      <div className="color-preset-group">
        <SegmentedControl label={t("配色プリセット")}>
          {colorPresets.map((preset) => (
            <SegmentedOption
              key={preset.key}
              selected={active === preset.key}
              onSelect={() => patchSettings(presetPatch(preset.key))}
            >
              <span>{t(preset.label)}</span>
            </SegmentedOption>
          ))}
          <SegmentedOption
            selected={active === "custom"}
            onSelect={() => patchSettings({ colorPreset: "custom" })}
          >
            <span>{t("カスタム")}</span>
          </SegmentedOption>
        </SegmentedControl>
      </div>

      <div className="color-control-list">
        {colorRows.map((row) => {
          const color = shown[row.color];
          const opacity = shown[row.opacity];
          return (
            <div className="color-control-row" key={row.color}>
              <span className="color-control-name">{t(row.name)}</span>
              <label
                className="color-swatch"
                title={t(row.swatchTitle)}
                style={{ backgroundColor: color }}
              >
                <input
                  type="color"
                  aria-label={t(row.colorLabel)}
                  value={color}
                  onChange={(event) =>
                    patchSettings({ colorPreset: "custom", [row.color]: event.target.value })
                  }
                />
              </label>
              <input
                type="range"
                className="opacity-range"
                aria-label={t(row.opacityLabel)}
                min="0"
                max="100"
                value={opacity * 100}
                onChange={(event) =>
                  patchSettings({
                    colorPreset: "custom",
                    [row.opacity]: Number(event.target.value) / 100,
                  })
                }
              />
              <output>{`${Math.round(opacity * 100)}%`}</output>
            </div>
          );
        })}
      </div>

      <div className="color-settings-footer">
        <div className="color-accessibility-row">
          <p>
            <strong>{t("補助文字")}</strong>{" "}
            <span
              className={joinClassNames(
                "contrast-figure",
                rating === "AA未満" && "contrast-warning",
              )}
            >
              {`${formatContrastRatio(ratio)}:1 · ${t(rating)}`}
            </span>
            <span className="contrast-advice">{t("コントラストは4.5:1以上を推奨")}</span>
          </p>
        </div>
        <div className="color-reset-row">
          <Button variant="ghost" size="sm" onClick={() => patchSettings(restoreDefaultsPatch())}>
            {t("初期設定に戻す")}
          </Button>
        </div>
      </div>
    </>
  );
}
