import { useRef, useState, type KeyboardEvent } from "react";
import { useI18n } from "../ui";
import { formatDurationField, parseDurationField, sanitizeDurationText } from "./durationField";
import "./durationInput.css";

export interface DurationInputProps {
  label: string;
  seconds: number;
  onChange: (seconds: number) => void;
}

/** A phase length typed as minutes, M:SS or H:MM:SS; it saves only when the field is left. */
export function DurationInput({ label, seconds, onChange }: DurationInputProps) {
  const { t } = useI18n();
  const storedText = formatDurationField(seconds);
  const [fieldText, setFieldText] = useState(storedText);
  const [shownStoredText, setShownStoredText] = useState(storedText);
  // Escape leaves the field without committing what was typed.
  const discardOnBlur = useRef(false);
  // WebKit puts the caret where a focusing click lands, after the focus handler has selected the
  // text; the full field of 8 characters would then take no typing at all.
  const selectOnMouseUp = useRef(false);

  // A length changed elsewhere (another edit, a document from the host) shows at once.
  if (storedText !== shownStoredText) {
    setShownStoredText(storedText);
    setFieldText(storedText);
  }

  function commitFieldText() {
    const parsed = parseDurationField(fieldText);
    if (parsed === null) {
      setFieldText(storedText);
      return;
    }
    setFieldText(formatDurationField(parsed));
    if (parsed !== seconds) onChange(parsed);
  }

  function handleKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === "Enter") {
      event.preventDefault();
      event.currentTarget.blur();
    } else if (event.key === "Escape") {
      event.preventDefault();
      discardOnBlur.current = true;
      setFieldText(storedText);
      event.currentTarget.blur();
    }
  }

  return (
    <div className="duration-setting">
      <strong>{label}</strong>
      <input
        className="duration-clock-input"
        type="text"
        inputMode="text"
        autoCapitalize="off"
        autoComplete="off"
        spellCheck={false}
        maxLength={8}
        aria-label={t("{label} 時間、分、秒", { label })}
        title={t("クリックして時:分:秒を入力")}
        value={fieldText}
        onFocus={(event) => event.currentTarget.select()}
        onMouseDown={(event) => {
          selectOnMouseUp.current = document.activeElement !== event.currentTarget;
        }}
        onMouseUp={(event) => {
          if (!selectOnMouseUp.current) return;
          selectOnMouseUp.current = false;
          event.preventDefault();
          event.currentTarget.select();
        }}
        onChange={(event) => setFieldText(sanitizeDurationText(event.target.value))}
        onKeyDown={handleKeyDown}
        onBlur={() => {
          if (discardOnBlur.current) {
            discardOnBlur.current = false;
            setFieldText(storedText);
            return;
          }
          commitFieldText();
        }}
      />
    </div>
  );
}
