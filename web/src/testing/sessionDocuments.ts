import { normalizeDocument } from "../document/normalize";
import type { SessionRecord, StateDocument } from "../document/types";
import { hostDefaultDocument } from "./hostDefaultDocument";

/** A local instant (the machine's time zone), like the page's own clock readings. */
export const local = (year: number, month: number, day: number, h = 12, m = 0, s = 0, ms = 0) =>
  new Date(year, month - 1, day, h, m, s, ms).getTime();

/** What a test lays over the host's default document. */
export interface DocumentChanges {
  session?: Partial<SessionRecord> | Record<string, unknown>;
  settings?: Record<string, unknown>;
}

/**
 * The host's default document with the changes laid over session and settings as it arrives, then
 * normalised at `now`, as the page would read such a copy.
 */
export function documentWith(changes: DocumentChanges = {}, now = 0): StateDocument {
  const raw = hostDefaultDocument();
  Object.assign(raw.session, changes.session);
  Object.assign(raw.settings, changes.settings);
  return normalizeDocument(raw, now);
}
