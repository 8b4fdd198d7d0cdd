import type { ReactNode } from "react";
import "./compactField.css";

/** A small labelled field of the item editor. */
export function CompactField({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="compact-field">
      <span>{label}</span>
      {children}
    </label>
  );
}
