import type { CustomItem } from "../document/types";
import { Button, Select, useI18n } from "../ui";
import { itemOptionText } from "./customItemLogic";
import "./streakSelector.css";

export interface StreakSelectorProps {
  items: readonly CustomItem[];
  /** The item shown in the editor; null while the list is empty. */
  item: CustomItem | null;
  onSelect: (id: string) => void;
  onAdd: () => void;
}

/** The select of the item being edited, with the add button beside it. */
export function StreakSelector({ items, item, onSelect, onAdd }: StreakSelectorProps) {
  const { language, t } = useI18n();
  return (
    <div className="streak-selector-block">
      <span className="streak-group-label">{t("編集する項目")}</span>
      <div className="streak-selector-row">
        {items.length > 0 && item ? (
          <Select
            aria-label={t("編集する項目")}
            value={item.id}
            onChange={(event) => onSelect(event.target.value)}
          >
            {items.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {itemOptionText(entry, language)}
              </option>
            ))}
          </Select>
        ) : null}
        <Button size="sm" className="add-streak-button" onClick={onAdd}>
          {t("＋ 追加")}
        </Button>
      </div>
    </div>
  );
}
