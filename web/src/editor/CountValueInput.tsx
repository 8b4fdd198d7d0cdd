import { useState, type ChangeEvent, type FocusEvent } from "react";
import { countFromInput } from "./customItemLogic";

export interface CountValueInputProps {
  count: unknown;
  ariaLabel: string;
  onCount: (count: number) => void;
}

/**
 * The number field of a count. While it has focus it shows what is being typed: a text such as
 * "-" or "1e" is not a number yet, and replacing it with the stored figure would put the next
 * key after a "0". Only complete numbers are written; leaving the field settles its text.
 */
export function CountValueInput({ count, ariaLabel, onCount }: CountValueInputProps) {
  const [draft, setDraft] = useState<string | null>(null);
  // Read as the board reads it: anything but a finite number shows as 0.
  const stored = typeof count === "number" && Number.isFinite(count) ? count : 0;

  const change = (event: ChangeEvent<HTMLInputElement>) => {
    const field = event.target;
    setDraft(field.value);
    if (!field.validity.badInput) onCount(countFromInput(field.value));
  };

  const settle = (event: FocusEvent<HTMLInputElement>) => {
    const field = event.target;
    // What was left in the field and is not a number counts as 0.
    const settled = field.validity.badInput ? 0 : countFromInput(field.value);
    if (field.validity.badInput) onCount(0);
    // React leaves a text such as "1e3" or ".5" alone, since it equals the figure as a number:
    // the field then shows the figure as it is stored.
    if (field.value !== String(settled)) field.value = String(settled);
    setDraft(null);
  };

  return (
    <input
      type="number"
      min="0"
      step="1"
      aria-label={ariaLabel}
      value={draft ?? stored}
      onFocus={(event) => setDraft(event.target.value)}
      onChange={change}
      onBlur={settle}
    />
  );
}
