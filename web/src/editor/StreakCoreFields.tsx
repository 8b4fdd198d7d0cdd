import { customItemNameMaxLength } from "../config";
import { streakDisplayName } from "../document";
import type { CustomItem } from "../document/types";
import { Select, useI18n } from "../ui";
import { CompactField } from "./CompactField";
import { kindChange, kindOptions, type ItemChange } from "./customItemLogic";
import { TranslatedOptions } from "./TranslatedOptions";
import "./streakCoreFields.css";

/** The item's name and its kind, which every item has. */
export function StreakCoreFields({ item, onChange }: { item: CustomItem; onChange: ItemChange }) {
  const { language, t } = useI18n();
  return (
    <div className="streak-core-fields">
      <CompactField label={t("項目名")}>
        <input
          type="text"
          maxLength={customItemNameMaxLength}
          value={streakDisplayName(item, language)}
          onChange={(event) => onChange({ name: event.target.value })}
        />
      </CompactField>
      <CompactField label={t("種類")}>
        <Select
          value={item.kind ?? "days"}
          onChange={(event) => onChange(kindChange(item, event.target.value, language, Date.now()))}
        >
          <TranslatedOptions options={kindOptions} />
        </Select>
      </CompactField>
    </div>
  );
}
