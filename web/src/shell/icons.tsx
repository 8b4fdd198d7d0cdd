import type { CopyState } from "./copy";

export function ObsLogo() {
  return (
    <svg
      className="obs-logo"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <circle cx="12" cy="12" r="9.5" />
      <path d="M7.46 9.38A5.25 5.25 0 0 1 15.4 8" />
      <path d="M16.54 9.38A5.25 5.25 0 0 1 14.27 16.74" />
      <path d="M11.73 17.24A5.25 5.25 0 0 1 6.75 12.3" />
      <circle cx="12" cy="12" r="2.35" />
    </svg>
  );
}

export function SlidersIcon() {
  return (
    <svg
      className="sliders-icon"
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.25"
      strokeLinecap="round"
      aria-hidden="true"
    >
      <path d="M2 4h12M2 8h12M2 12h12" />
      <circle cx="10.5" cy="4" r="1.6" />
      <circle cx="5.5" cy="8" r="1.6" />
      <circle cx="9" cy="12" r="1.6" />
    </svg>
  );
}

export function CopyIndicator({ state }: { state: CopyState }) {
  return (
    <svg
      className={`copy-indicator copy-indicator-${state}`}
      viewBox="0 0 20 20"
      fill="none"
      stroke="currentColor"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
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
    </svg>
  );
}
