import { millisecondsPerDay } from "../config";
import { secondsOf } from "../document/sessionTime";
import type { DayKey, PeriodTotals, SessionRecord } from "../document/types";

const pad = (value: number, width: number) => String(value).padStart(width, "0");

function dateKey(date: Date): DayKey {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}

/** The local calendar date of an instant, "YYYY-MM-DD". */
export function localDayKey(instant: number): DayKey {
  return dateKey(new Date(instant));
}

/** Session, day, week (Monday to Sunday), month, year and all-time figures at `now`. */
export function periodTotals(session: SessionRecord, now: number = Date.now()): PeriodTotals {
  const date = new Date(now);
  const year = date.getFullYear();
  const month = date.getMonth();
  const day = date.getDate();
  const today = dateKey(date);
  const yearStart = dateKey(new Date(year, 0, 1));
  const monthStart = dateKey(new Date(year, month, 1));
  const sinceMonday = (date.getDay() + 6) % 7;
  const weekStart = dateKey(new Date(year, month, day - sinceMonday));

  let week = 0;
  let monthTotal = 0;
  let yearTotal = 0;
  const daily = session.dailySeconds;
  if (daily && typeof daily === "object") {
    for (const [key, value] of Object.entries(daily)) {
      if (key > today) continue;
      const seconds = secondsOf(value);
      if (key >= yearStart) yearTotal += seconds;
      if (key >= monthStart) monthTotal += seconds;
      if (key >= weekStart) week += seconds;
    }
  }
  return {
    session: secondsOf(session.sessionSeconds),
    today: secondsOf(session.todaySeconds),
    week,
    month: monthTotal,
    year: yearTotal,
    total: secondsOf(session.totalSeconds),
  };
}

const dayKeyForm = /^(\d{4})-(\d{2})-(\d{2})$/;

/** Days since the start date as a day number on a time-zone-free calendar, or null. */
function calendarDay(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const match = dayKeyForm.exec(text);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const utc = new Date(0);
  utc.setUTCFullYear(year, month - 1, day);
  if (utc.getUTCFullYear() !== year || utc.getUTCMonth() !== month - 1 || utc.getUTCDate() !== day)
    return null;
  return Math.round(utc.getTime() / millisecondsPerDay);
}

const weekdaysByMode: Record<string, readonly number[]> = {
  weekdays: [1, 2, 3, 4, 5],
  weekends: [0, 6],
};

/**
 * Days counted in a custom item's run from `startedOn` up to today; the start date itself
 * never counts. -1 before the start date, 0 for a start date that is no real date.
 */
export function streakDayCount(
  startedOn: unknown,
  dayMode?: unknown,
  includedWeekdays?: unknown,
  now: number = Date.now(),
): number {
  const start = calendarDay(startedOn);
  if (start === null) return 0;
  const today = calendarDay(localDayKey(now)) as number;
  const d = today - start;
  if (d < 0) return -1;
  if (dayMode === undefined || dayMode === null || dayMode === "all") return d;

  const counted = new Set<number>(
    typeof dayMode === "string" && Object.hasOwn(weekdaysByMode, dayMode)
      ? weekdaysByMode[dayMode]
      : Array.isArray(includedWeekdays)
        ? includedWeekdays.filter((n) => Number.isInteger(n) && n >= 0 && n <= 6)
        : [],
  );
  // Day number 0 (1970-01-01) was a Thursday.
  const todayWeekday = (((today + 4) % 7) + 7) % 7;
  let result = Math.floor(d / 7) * counted.size;
  for (let back = 0; back < d % 7; back++) {
    if (counted.has((todayWeekday - back + 7) % 7)) result++;
  }
  return result;
}
