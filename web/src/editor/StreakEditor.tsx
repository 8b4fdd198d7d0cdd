import { useState, type ReactNode } from "react";
import { customItemNameMaxLength, customItemUnitMaxLength } from "../config";
import { streakDisplayName } from "../document";
import type { CustomItem, DayMode, StateDocument } from "../document/types";
import type { PatchState } from "../store/edits";
import { Button, Select, useI18n } from "../ui";
import {
  countAriaLabel,
  countFromInput,
  currentItem,
  dayModeOptions,
  deleteButtonText,
  deleteQuestion,
  itemOptionText,
  kindChange,
  kindOptions,
  newCustomItem,
  newItemId,
  selectionAfterDelete,
  toggledWeekdays,
  weekdayLabel,
  weekdayOptions,
  withItemAdded,
  withItemRemoved,
  withItemUpdated,
} from "./customItemLogic";
import { VisibilityToggle } from "./VisibilityToggle";

export interface StreakEditorProps {
  state: StateDocument;
  patchState: PatchState;
}

/** A small labelled field of the item editor. */
function CompactField({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="compact-field">
      <span>{label}</span>
      {children}
    </label>
  );
}

/** The choices of a select, each shown in the UI language. */
function TranslatedOptions({ options }: { options: readonly { id: string; label: string }[] }) {
  const { t } = useI18n();
  return options.map((option) => (
    <option key={option.id} value={option.id}>
      {t(option.label)}
    </option>
  ));
}

export function StreakEditor({ state, patchState }: StreakEditorProps) {
  const { language, t } = useI18n();
  const items = state.settings.streaks;
  const [selectedItemId, setSelectedItemId] = useState<string | null>(() => items[0]?.id ?? null);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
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
    setConfirmingDelete(false);
  };

  const deleteItem = () => {
    if (!item) return;
    const id = item.id;
    patchState((document) => withItemRemoved(document, id));
    setSelectedItemId(selectionAfterDelete(items, id));
    setConfirmingDelete(false);
  };

  const displayName = item ? streakDisplayName(item, language) : "";
  const isCount = item?.kind === "count";
  const dayMode: DayMode = item?.dayMode ?? "all";

  return (
    <div className="streak-editor">
      <div className="streak-selector-block">
        <span className="streak-group-label">{t("編集する項目")}</span>
        <div className="streak-selector-row">
          {items.length > 0 && item ? (
            <Select
              aria-label={t("編集する項目")}
              value={item.id}
              onChange={(event) => {
                setSelectedItemId(event.target.value);
                setConfirmingDelete(false);
              }}
            >
              {items.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {itemOptionText(entry, language)}
                </option>
              ))}
            </Select>
          ) : null}
          <Button size="sm" className="add-streak-button" onClick={addItem}>
            {t("＋ 追加")}
          </Button>
        </div>
      </div>

      {items.length === 0 ? (
        <p className="empty-settings">{t("まだ項目がありません。「追加」から作成できます。")}</p>
      ) : null}

      {item ? (
        <div className="streak-detail">
          <div className="streak-detail-heading">
            <strong>{t("選択中の項目を編集")}</strong>
            <VisibilityToggle
              label={displayName || t("名称未設定")}
              visible={item.visible}
              onToggle={() => updateSelectedItem({ visible: !item.visible })}
            />
          </div>

          <div className="streak-field-group">
            <div className="streak-core-fields">
              <CompactField label={t("項目名")}>
                <input
                  type="text"
                  maxLength={customItemNameMaxLength}
                  value={displayName}
                  onChange={(event) => updateSelectedItem({ name: event.target.value })}
                />
              </CompactField>
              <CompactField label={t("種類")}>
                <Select
                  value={item.kind ?? "days"}
                  onChange={(event) =>
                    updateSelectedItem(kindChange(item, event.target.value, language, Date.now()))
                  }
                >
                  <TranslatedOptions options={kindOptions} />
                </Select>
              </CompactField>
            </div>
          </div>

          <div className="streak-field-group">
            {isCount ? (
              <div className="count-fields">
                <CompactField label={t("現在の数")}>
                  <input
                    type="number"
                    min="0"
                    step="1"
                    aria-label={countAriaLabel(item.name, language)}
                    value={item.count ?? 0}
                    onChange={(event) =>
                      updateSelectedItem({ count: countFromInput(event.target.value) })
                    }
                  />
                </CompactField>
                <CompactField label={t("単位")}>
                  <input
                    type="text"
                    maxLength={customItemUnitMaxLength}
                    placeholder={t("回・冊・本")}
                    value={item.unit ?? ""}
                    onChange={(event) => updateSelectedItem({ unit: event.target.value })}
                  />
                </CompactField>
              </div>
            ) : (
              <>
                <div className="streak-day-fields">
                  <CompactField label={t("開始日")}>
                    <input
                      type="date"
                      value={item.startedOn ?? ""}
                      onChange={(event) => updateSelectedItem({ startedOn: event.target.value })}
                    />
                  </CompactField>
                  <CompactField label={t("数える日")}>
                    <Select
                      value={dayMode}
                      onChange={(event) =>
                        updateSelectedItem({ dayMode: event.target.value as DayMode })
                      }
                    >
                      <TranslatedOptions options={dayModeOptions} />
                    </Select>
                  </CompactField>
                </div>
                {dayMode === "custom" ? (
                  <div className="weekday-picker" aria-label={t("数える曜日")}>
                    {weekdayOptions.map(({ day }) => {
                      const included = (item.includedWeekdays ?? []).includes(day);
                      return (
                        <label key={day} className={included ? "active" : undefined}>
                          <input
                            type="checkbox"
                            checked={included}
                            onChange={(event) =>
                              updateSelectedItem({
                                includedWeekdays: toggledWeekdays(
                                  item.includedWeekdays,
                                  day,
                                  event.target.checked,
                                ),
                              })
                            }
                          />
                          <span>{weekdayLabel(day, language)}</span>
                        </label>
                      );
                    })}
                  </div>
                ) : null}
              </>
            )}
          </div>

          {confirmingDelete ? (
            <div className="streak-delete-confirm" role="alert">
              <span>{deleteQuestion(displayName, language)}</span>
              <div>
                <Button size="sm" onClick={() => setConfirmingDelete(false)}>
                  {t("キャンセル")}
                </Button>
                <Button
                  variant="danger"
                  size="sm"
                  className="confirm-delete-button"
                  onClick={deleteItem}
                >
                  {t("削除")}
                </Button>
              </div>
            </div>
          ) : (
            <Button
              variant="danger"
              size="auto"
              className="remove-streak-button"
              onClick={() => setConfirmingDelete(true)}
            >
              <span>{deleteButtonText(displayName, language)}</span>
            </Button>
          )}
        </div>
      ) : null}
    </div>
  );
}
