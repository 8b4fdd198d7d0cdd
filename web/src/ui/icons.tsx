// Glyphs of the control window, stroked in the current text colour.
import type { ReactNode } from "react";

interface StrokeGlyphProps {
  className?: string;
  viewBox: string;
  strokeWidth?: string;
  round: "cap" | "join" | "both";
  /** False where a wrapper already hides the glyph from assistive technology. */
  hidden?: boolean;
  children: ReactNode;
}

function StrokeGlyph({
  className,
  viewBox,
  strokeWidth,
  round,
  hidden = true,
  children,
}: StrokeGlyphProps) {
  return (
    <svg
      className={className}
      viewBox={viewBox}
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap={round === "join" ? undefined : "round"}
      strokeLinejoin={round === "cap" ? undefined : "round"}
      aria-hidden={hidden ? "true" : undefined}
    >
      {children}
    </svg>
  );
}

export function DisclosureIcon() {
  return (
    <span className="disclosure-icon" aria-hidden="true">
      <StrokeGlyph viewBox="0 0 20 20" round="both" hidden={false}>
        <path d="M5.5 7.75 10 12.25l4.5-4.5" />
      </StrokeGlyph>
    </span>
  );
}

export function BoardIcon() {
  return (
    <StrokeGlyph className="board-edit-icon" viewBox="0 0 16 16" strokeWidth="1.4" round="both">
      <rect x="1.75" y="2.75" width="12.5" height="10.5" rx="2" />
      <path d="M1.75 6h12.5M8 6v7.25" />
    </StrokeGlyph>
  );
}

export function PauseGlyph() {
  return (
    <StrokeGlyph className="tracking-glyph" viewBox="0 0 14 14" strokeWidth="1.65" round="cap">
      <path d="M4.75 2.75v8.5M9.25 2.75v8.5" />
    </StrokeGlyph>
  );
}

export function PlayGlyph() {
  return (
    <StrokeGlyph className="tracking-glyph" viewBox="0 0 14 14" strokeWidth="1.65" round="join">
      <path d="M4 2.6v8.8L11.2 7Z" />
    </StrokeGlyph>
  );
}

export function SpeakerIcon() {
  return (
    <StrokeGlyph className="sound-preview-icon" viewBox="0 0 14 14" strokeWidth="1.4" round="both">
      <path d="M1.75 5.25h2.1L7 2.6v8.8L3.85 8.75h-2.1Z" />
      <path d="M9.4 4.6a3.4 3.4 0 0 1 0 4.8" />
    </StrokeGlyph>
  );
}

export function ObsLogo() {
  return (
    <StrokeGlyph className="obs-logo" viewBox="0 0 24 24" round="both">
      <circle cx="12" cy="12" r="9.5" />
      <path d="M7.46 9.38A5.25 5.25 0 0 1 15.4 8" />
      <path d="M16.54 9.38A5.25 5.25 0 0 1 14.27 16.74" />
      <path d="M11.73 17.24A5.25 5.25 0 0 1 6.75 12.3" />
      <circle cx="12" cy="12" r="2.35" />
    </StrokeGlyph>
  );
}

export function SlidersIcon() {
  return (
    <StrokeGlyph className="sliders-icon" viewBox="0 0 16 16" strokeWidth="1.25" round="cap">
      <path d="M2 4h12M2 8h12M2 12h12" />
      <circle cx="10.5" cy="4" r="1.6" />
      <circle cx="5.5" cy="8" r="1.6" />
      <circle cx="9" cy="12" r="1.6" />
    </StrokeGlyph>
  );
}

/** The outcome a copy button shows until its feedback time is over. */
export type CopyState = "idle" | "copied" | "failed";

export function CopyIndicator({ state }: { state: CopyState }) {
  return (
    <StrokeGlyph
      className={`copy-indicator copy-indicator-${state}`}
      viewBox="0 0 20 20"
      round="both"
    >
      {state === "copied" ? (
        <path d="M4.5 10.5 8.25 14 15.5 6.5" />
      ) : state === "failed" ? (
        <path d="M5.5 5.5 14.5 14.5M14.5 5.5 5.5 14.5" />
      ) : (
        <>
          <rect x="7.5" y="7.5" width="9" height="9" rx="2" />
          <path d="M12.5 4.5V4.25A1.75 1.75 0 0 0 10.75 2.5H4.25A1.75 1.75 0 0 0 2.5 4.25v6.5a1.75 1.75 0 0 0 1.75 1.75h.25" />
        </>
      )}
    </StrokeGlyph>
  );
}
