import { normalizeBoardFont } from "../document";
import type { Settings } from "../document/types";
import type { PatchSettings } from "../store/edits";
import { SegmentedControl, SegmentedOption, useI18n } from "../ui";
import { ColorSettings } from "./ColorSettings";
import { boardFontOptions } from "./editorTables";
import "./layoutTab.css";

export interface LayoutTabProps {
  settings: Settings;
  patchSettings: PatchSettings;
}

/** The Layout tab: orientation, board font, and colours with their opacities. */
export function LayoutTab({ settings, patchSettings }: LayoutTabProps) {
  const { t } = useI18n();
  const boardFont = normalizeBoardFont(settings.boardFont);

  return (
    <div className="inspector-content compact-inspector-content appearance-inspector-content">
      <section className="settings-section appearance-layout-section">
        <div className="settings-section-heading">
          <strong>{t("向き")}</strong>
        </div>
        <SegmentedControl className="layout-options" label={t("レイアウト")}>
          <SegmentedOption
            selected={settings.layout === "horizontal"}
            onSelect={() => patchSettings({ layout: "horizontal" })}
          >
            <span aria-hidden="true" className="layout-option-preview horizontal" />
            {t("横長")}
          </SegmentedOption>
          <SegmentedOption
            selected={settings.layout === "vertical"}
            onSelect={() => patchSettings({ layout: "vertical" })}
          >
            <span aria-hidden="true" className="layout-option-preview vertical" />
            {t("縦長")}
          </SegmentedOption>
        </SegmentedControl>
      </section>
      <section className="settings-section appearance-font-section">
        <div className="settings-section-heading">
          <strong>{t("フォント")}</strong>
        </div>
        <SegmentedControl className="font-options" label={t("視聴者表示のフォント")}>
          {boardFontOptions.map((option) => (
            <SegmentedOption
              key={option.id}
              className={`font-option-${option.id}`}
              selected={boardFont === option.id}
              onSelect={() => patchSettings({ boardFont: option.id })}
            >
              <strong>{t(option.label)}</strong>
            </SegmentedOption>
          ))}
        </SegmentedControl>
      </section>
      <section className="settings-section appearance-color-section">
        <div className="settings-section-heading">
          <strong>{t("色と透過")}</strong>
        </div>
        <ColorSettings settings={settings} patchSettings={patchSettings} />
      </section>
    </div>
  );
}
