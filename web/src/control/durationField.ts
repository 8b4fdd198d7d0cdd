import { maxPhaseSeconds } from "../config";

const two = (value: number) => String(value).padStart(2, "0");

/** "HH:MM:SS" of a phase length, held to 1 second .. 24 hours. */
export function formatDurationField(seconds: number): string {
  const whole = Number.isFinite(seconds) ? Math.floor(seconds) : 1;
  const t = Math.min(maxPhaseSeconds, Math.max(1, whole));
  return [Math.floor(t / 3600), Math.floor((t % 3600) / 60), t % 60].map(two).join(":");
}

/**
 * Seconds of a typed length: "M", "M:SS" or "H:MM:SS". A bare number is minutes without a
 * limit of its own (90 is an hour and a half). Anything outside 1 second .. 24 hours is refused.
 */
export function parseDurationField(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const parts = trimmed.split(":");
  if (parts.length > 3 || parts.some((part) => !/^[0-9]+$/.test(part))) return null;
  const values = parts.map((part) => Number.parseInt(part, 10));
  let hours = 0;
  let minutes: number;
  let seconds = 0;
  if (values.length === 1) [minutes] = values;
  else if (values.length === 2) [minutes, seconds] = values;
  else [hours, minutes, seconds] = values;
  if (values.length > 1 && minutes > 59) return null;
  if (seconds > 59) return null;
  const total = hours * 3600 + minutes * 60 + seconds;
  return total >= 1 && total <= maxPhaseSeconds ? total : null;
}

/** What the field keeps of typed text: ASCII digits and colons, at most 8 characters. */
export function sanitizeDurationText(text: string): string {
  return text.replace(/[^0-9:]/g, "").slice(0, 8);
}
