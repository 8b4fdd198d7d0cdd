import { useI18n } from "../ui";
import { toggledWeekdays, weekdayLabel, weekdayOptions } from "./customItemLogic";
import "./weekdayPicker.css";

export interface WeekdayPickerProps {
  /** Day numbers, 0 being Sunday, in the order they were ticked. */
  included: readonly number[] | undefined;
  onChange: (included: number[]) => void;
}

/** One switch per weekday, Monday first. */
export function WeekdayPicker({ included, onChange }: WeekdayPickerProps) {
  const { language, t } = useI18n();
  return (
    <div className="weekday-picker" aria-label={t("数える曜日")}>
      {weekdayOptions.map(({ day }) => {
        const ticked = Array.isArray(included) && included.includes(day);
        return (
          <label key={day} className={ticked ? "active" : undefined}>
            <input
              type="checkbox"
              checked={ticked}
              onChange={(event) => onChange(toggledWeekdays(included, day, event.target.checked))}
            />
            <span>{weekdayLabel(day, language)}</span>
          </label>
        );
      })}
    </div>
  );
}
