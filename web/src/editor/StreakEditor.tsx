import { useState } from "react";
import { streakDisplayName } from "../document";
import type { CustomItem, StateDocument } from "../document/types";
import type { PatchState } from "../store/edits";
import { useI18n } from "../ui";
import {
  currentItem,
  newCustomItem,
  newItemId,
  selectionAfterDelete,
  withItemAdded,
  withItemRemoved,
  withItemUpdated,
} from "./customItemLogic";
import { StreakCoreFields } from "./StreakCoreFields";
import { StreakCountFields } from "./StreakCountFields";
import { StreakDayFields } from "./StreakDayFields";
import { StreakDeleteControl } from "./StreakDeleteControl";
import { StreakSelector } from "./StreakSelector";
import { VisibilityToggle } from "./VisibilityToggle";
import "./streakEditor.css";

export interface StreakEditorProps {
  state: StateDocument;
  patchState: PatchState;
}

/** The streamer's own items: one chosen at a time, edited field by field. */
export function StreakEditor({ state, patchState }: StreakEditorProps) {
  const { language, t } = useI18n();
  const items = state.settings.streaks;
  const [selectedItemId, setSelectedItemId] = useState<string | null>(() => items[0]?.id ?? null);
  const item = currentItem(items, selectedItemId);

  const updateSelectedItem = (partial: Partial<CustomItem>) => {
    if (!item) return;
    const id = item.id;
    patchState((document) => withItemUpdated(document, id, partial));
  };

  const addItem = () => {
    const added = newCustomItem(newItemId(Date.now()), language);
    patchState((document) => withItemAdded(document, added));
    setSelectedItemId(added.id);
  };

  const deleteItem = () => {
    if (!item) return;
    const id = item.id;
    patchState((document) => withItemRemoved(document, id));
    setSelectedItemId(selectionAfterDelete(items, id));
  };

  const displayName = item ? streakDisplayName(item, language) : "";

  return (
    <div className="streak-editor">
      <StreakSelector items={items} item={item} onSelect={setSelectedItemId} onAdd={addItem} />

      {items.length === 0 ? (
        <p className="empty-settings">{t("まだ項目がありません。「追加」から作成できます。")}</p>
      ) : null}

      {item ? (
        <div className="streak-detail">
          <div className="streak-detail-heading">
            <strong>{t("選択中の項目を編集")}</strong>
            <VisibilityToggle
              label={displayName || t("名称未設定")}
              visible={item.visible === true}
              onToggle={() => updateSelectedItem({ visible: item.visible !== true })}
            />
          </div>

          <div className="streak-field-group">
            <StreakCoreFields item={item} onChange={updateSelectedItem} />
          </div>

          <div className="streak-field-group">
            {item.kind === "count" ? (
              <StreakCountFields item={item} onChange={updateSelectedItem} />
            ) : (
              <StreakDayFields item={item} onChange={updateSelectedItem} />
            )}
          </div>

          <StreakDeleteControl key={item.id} name={displayName} onDelete={deleteItem} />
        </div>
      ) : null}
    </div>
  );
}
