import { normalizeDocument } from "../document/normalize";
import type { SessionRecord, StateDocument } from "../document/types";
import { hostDefaultDocument } from "./hostDefaultDocument";

/** A local instant (the machine's time zone), like the page's own clock readings. */
export const local = (year: number, month: number, day: number, h = 12, m = 0, s = 0, ms = 0) =>
  new Date(year, month - 1, day, h, m, s, ms).getTime();

/** The host's default document after normalisation, with changes laid over session and settings. */
export function documentWith(
  session: Partial<SessionRecord> = {},
  settings: Record<string, unknown> = {},
): StateDocument {
  const doc = normalizeDocument(hostDefaultDocument(), 0);
  return {
    ...doc,
    session: { ...doc.session, ...session },
    settings: { ...doc.settings, ...settings },
  };
}
