import { languageOf } from "../document/localize";
import { hoursMinutesWords } from "./labels";

const two = (value: number) => String(value).padStart(2, "0");

function splitSeconds(seconds: number) {
  const t = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  return { h: Math.floor(t / 3600), m: Math.floor((t % 3600) / 60), s: t % 60 };
}

/** "MM:SS" under an hour, "H:MM:SS" from an hour on. */
export function formatClock(seconds: number): string {
  const { h, m, s } = splitSeconds(seconds);
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
}

/** "1h 30m" / "45m" in English, "1時間30分" / "45分" otherwise. */
export function formatHoursMinutes(seconds: number, language: string): string {
  const { h, m } = splitSeconds(seconds);
  const words = hoursMinutesWords[languageOf(language)];
  return h > 0 ? `${h}${words.hours}${m}${words.minutes}` : `${m}${words.minutes}`;
}
