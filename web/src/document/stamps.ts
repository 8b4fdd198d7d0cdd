import { isRecord } from "./normalizers";

/** The ordering stamp of a copy: its `updatedAt` when that is a finite number, else 0. */
export function updatedAtOf(document: unknown): number {
  if (!isRecord(document)) return 0;
  const stamp = document.updatedAt;
  return typeof stamp === "number" && Number.isFinite(stamp) ? stamp : 0;
}

/** True when nothing is shown yet or the incoming copy's stamp is strictly greater. */
export function isNewerDocument(current: unknown, incoming: unknown): boolean {
  if (current == null) return true;
  return updatedAtOf(incoming) > updatedAtOf(current);
}

/** The fallback copy only when it is strictly newer than the host's; a tie keeps the host's. */
export function pickNewerDocument<S, F>(
  serverDocument: S,
  fallbackCopy: F | null | undefined,
): S | F {
  if (fallbackCopy != null && updatedAtOf(fallbackCopy) > updatedAtOf(serverDocument))
    return fallbackCopy;
  return serverDocument;
}

/** Reads the fallback copy's text; anything that cannot be a document gives null. */
export function parseFallbackCopy(text: string | null | undefined): Record<string, unknown> | null {
  if (!text) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(parsed) || parsed.version !== 1) return null;
  if (!parsed.session || !parsed.settings) return null;
  return parsed;
}
