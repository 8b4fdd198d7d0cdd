// Glyphs of the control page, drawn in the current text colour.

export function DisclosureIcon() {
  return (
    <span className="disclosure-icon" aria-hidden="true">
      <svg
        viewBox="0 0 20 20"
        fill="none"
        stroke="currentColor"
        strokeLinecap="round"
        strokeLinejoin="round"
      >
        <path d="M5.5 7.75 10 12.25l4.5-4.5" />
      </svg>
    </span>
  );
}

export function BoardIcon() {
  return (
    <svg
      className="board-edit-icon"
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.4"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <rect x="1.75" y="2.75" width="12.5" height="10.5" rx="2" />
      <path d="M1.75 6h12.5M8 6v7.25" />
    </svg>
  );
}

export function PauseGlyph() {
  return (
    <svg
      className="tracking-glyph"
      viewBox="0 0 14 14"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.65"
      strokeLinecap="round"
      aria-hidden="true"
    >
      <path d="M4.75 2.75v8.5M9.25 2.75v8.5" />
    </svg>
  );
}

export function PlayGlyph() {
  return (
    <svg
      className="tracking-glyph"
      viewBox="0 0 14 14"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.65"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M4 2.6v8.8L11.2 7Z" />
    </svg>
  );
}

export function SpeakerIcon() {
  return (
    <svg
      className="sound-preview-icon"
      viewBox="0 0 14 14"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.4"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M1.75 5.25h2.1L7 2.6v8.8L3.85 8.75h-2.1Z" />
      <path d="M9.4 4.6a3.4 3.4 0 0 1 0 4.8" />
    </svg>
  );
}
