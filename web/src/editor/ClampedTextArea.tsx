import { useState, type TextareaHTMLAttributes } from "react";
import { clampText } from "../document";

export interface ClampedTextAreaProps extends Omit<
  TextareaHTMLAttributes<HTMLTextAreaElement>,
  "value" | "onChange"
> {
  stored: string;
  limit: number;
  onStore: (text: string) => void;
}

// The store keeps the text tidied (blanks collapsed and trimmed). While the streamer types, the
// field keeps the raw text so a blank typed between two words is not swallowed; it shows the
// stored text again once focus leaves or the stored text changes from elsewhere.
export function ClampedTextArea({ stored, limit, onStore, onBlur, ...rest }: ClampedTextAreaProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const shown = draft !== null && clampText(draft, limit) === stored ? draft : stored;
  return (
    <textarea
      {...rest}
      maxLength={limit}
      value={shown}
      onChange={(event) => {
        setDraft(event.target.value);
        onStore(clampText(event.target.value, limit));
      }}
      onBlur={(event) => {
        setDraft(null);
        onBlur?.(event);
      }}
    />
  );
}
