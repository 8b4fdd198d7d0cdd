// Documents on the real host, read and written as another client would.
import { hostOrigin } from "./host";

export type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

export async function getDocument(): Promise<Json> {
  const response = await fetch(`${hostOrigin}/api/state`);
  if (!response.ok) throw new Error(`GET /api/state answered ${response.status}`);
  return (await response.json()) as Json;
}

/** Stores `doc` as another client would, stamped above whatever the host holds. */
export async function putDocument(doc: Json): Promise<Json> {
  const current = await getDocument();
  const stamp = Math.max(Date.now(), Number(current.updatedAt ?? 0) + 1);
  const body = { ...doc, updatedAt: stamp, settingsUpdatedAt: stamp, sessionUpdatedAt: stamp };
  const response = await fetch(`${hostOrigin}/api/state`, {
    method: "PUT",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (response.status !== 200) throw new Error(`PUT /api/state answered ${response.status}`);
  return body;
}

/**
 * Waits until the host's stored document satisfies `check`; fails naming `what` and showing the
 * `shown` part of the last document seen.
 */
export async function hostDocumentWhere(
  check: (doc: Json) => boolean,
  what: string,
  shown: "session" | "settings" = "session",
): Promise<Json> {
  const deadline = Date.now() + 5000;
  let doc = await getDocument();
  while (!check(doc)) {
    if (Date.now() > deadline) {
      throw new Error(`host never stored ${what}; last ${shown} ${JSON.stringify(doc[shown])}`);
    }
    await new Promise((done) => setTimeout(done, 50));
    doc = await getDocument();
  }
  return doc;
}
