import { customItemUnitMaxLength } from "../config";
import { streakDisplayName, streakDisplayUnit } from "../document";
import type { CustomItem } from "../document/types";
import { useI18n } from "../ui";
import { CompactField } from "./CompactField";
import { CountValueInput } from "./CountValueInput";
import { countAriaLabel, type ItemChange } from "./customItemLogic";
import "./streakCountFields.css";

/** The figure and unit of an item that counts. */
export function StreakCountFields({ item, onChange }: { item: CustomItem; onChange: ItemChange }) {
  const { language, t } = useI18n();
  return (
    <div className="count-fields">
      <CompactField label={t("現在の数")}>
        <CountValueInput
          count={item.count}
          ariaLabel={countAriaLabel(streakDisplayName(item, language), language)}
          onCount={(count) => onChange({ count })}
        />
      </CompactField>
      <CompactField label={t("単位")}>
        <input
          type="text"
          maxLength={customItemUnitMaxLength}
          placeholder={t("回・冊・本")}
          value={streakDisplayUnit(item, language)}
          onChange={(event) => onChange({ unit: event.target.value })}
        />
      </CompactField>
    </div>
  );
}
