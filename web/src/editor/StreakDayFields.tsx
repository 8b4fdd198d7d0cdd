import type { CustomItem, DayMode } from "../document/types";
import { Select, useI18n } from "../ui";
import { CompactField } from "./CompactField";
import { dayModeOptions, type ItemChange } from "./customItemLogic";
import { StartDateInput } from "./StartDateInput";
import { TranslatedOptions } from "./TranslatedOptions";
import { WeekdayPicker } from "./WeekdayPicker";
import "./streakDayFields.css";

/** The start and the counted days of an item that counts days. */
export function StreakDayFields({ item, onChange }: { item: CustomItem; onChange: ItemChange }) {
  const { t } = useI18n();
  const dayMode: DayMode = item.dayMode ?? "all";
  return (
    <>
      <div className="streak-day-fields">
        <CompactField label={t("開始日")}>
          <StartDateInput
            key={item.id}
            value={item.startedOn ?? ""}
            onCommit={(startedOn) => onChange({ startedOn })}
          />
        </CompactField>
        <CompactField label={t("数える日")}>
          <Select
            value={dayMode}
            onChange={(event) => onChange({ dayMode: event.target.value as DayMode })}
          >
            <TranslatedOptions options={dayModeOptions} />
          </Select>
        </CompactField>
      </div>
      {dayMode === "custom" ? (
        <WeekdayPicker
          included={item.includedWeekdays}
          onChange={(includedWeekdays) => onChange({ includedWeekdays })}
        />
      ) : null}
    </>
  );
}
