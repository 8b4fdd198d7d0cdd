import { useState } from "react";
import { isWholeTypedDate } from "./startDateDraft";

export interface StartDateInputProps {
  value: string;
  onCommit: (value: string) => void;
}

/**
 * A date field that stores a value only once it is a whole date or the field loses focus; until
 * then the half-typed value stays in the field alone, off the board.
 */
export function StartDateInput({ value, onCommit }: StartDateInputProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="date"
      value={draft ?? value}
      onChange={(event) => {
        const typed = event.target.value;
        if (isWholeTypedDate(typed)) {
          setDraft(null);
          onCommit(typed);
        } else {
          setDraft(typed);
        }
      }}
      onBlur={() => {
        if (draft === null) return;
        setDraft(null);
        if (draft !== value) onCommit(draft);
      }}
    />
  );
}
