import {
  boardFonts,
  completionSounds,
  defaultMetricKinds,
  metricKindOrder,
  metricSlotIds,
} from "./constants";
import type { BoardFont, CompletionSound, MetricKind, MetricKinds } from "./types";

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

// Tab, VT, FF, LF, CR, the two Unicode line/paragraph separators, the BOM, and every Zs space.
const whiteSpaceRun = /[\t\v\f\n\r\u2028\u2029\uFEFF\p{Zs}]+/gu;

/**
 * Collapses white space to single spaces, trims, then cuts to at most `limit` UTF-16 code units.
 * The cut never splits a surrogate pair: a lone surrogate makes the document JSON the host refuses.
 */
export function clampText(text: string, limit: number): string {
  if (typeof text !== "string") throw new TypeError("clampText needs a string");
  return cutAtCodePoint(text.replace(whiteSpaceRun, " ").trim(), limit);
}

/** The longest start of `text` of at most `limit` UTF-16 code units that ends on a whole code point. */
function cutAtCodePoint(text: string, limit: number): string {
  const end = Math.max(0, limit);
  if (text.length <= end) return text;
  const last = text.charCodeAt(end - 1);
  const next = text.charCodeAt(end);
  const splitsPair = last >= 0xd800 && last <= 0xdbff && next >= 0xdc00 && next <= 0xdfff;
  return text.slice(0, splitsPair ? end - 1 : end);
}

export function normalizeBoardFont(value: unknown): BoardFont {
  if (value === "serif") return "modern";
  return boardFonts.includes(value as BoardFont) ? (value as BoardFont) : "sans";
}

export function normalizeCompletionSound(value: unknown): CompletionSound {
  return completionSounds.includes(value as CompletionSound) ? (value as CompletionSound) : "chime";
}

const clampToVoiceRange = (value: number) => Math.min(10, Math.max(1, value));

export function clampVoiceSeconds(value: unknown, fallback: unknown = 2): number {
  if (isFiniteNumber(value)) return clampToVoiceRange(value);
  return isFiniteNumber(fallback) ? clampToVoiceRange(fallback) : 2;
}

/** Rebuilds the slot-to-kind map so that every kind stands on exactly one slot. */
export function normalizeMetricKinds(map?: unknown): MetricKinds {
  const given = isRecord(map) ? map : {};
  const placed = new Set<MetricKind>();
  const result = {} as MetricKinds;
  for (const slot of metricSlotIds) {
    const wanted = Object.hasOwn(given, slot) ? given[slot] : defaultMetricKinds[slot];
    // A value that names no kind would leave some kind without a slot, so it is replaced too.
    const usable =
      metricKindOrder.includes(wanted as MetricKind) && !placed.has(wanted as MetricKind);
    const kind = usable
      ? (wanted as MetricKind)
      : (metricKindOrder.find((candidate) => !placed.has(candidate)) as MetricKind);
    placed.add(kind);
    result[slot] = kind;
  }
  return result;
}
