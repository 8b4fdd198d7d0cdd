import { hostApi } from "../config";

// The page's first read of the document goes out as the entry script starts, before React and the
// app have evaluated; the first store that starts takes the answer instead of asking again.
let inFlight: Promise<Response> | null = null;

export function sendFirstStateRead(): void {
  if (inFlight) return;
  inFlight = fetch(hostApi.state);
  // A failure belongs to the store that takes the read; until then it is not unhandled.
  inFlight.catch(() => {});
}

/** The read sent by the entry, once; null afterwards and wherever none was sent. */
export function takeFirstStateRead(): Promise<Response> | null {
  const taken = inFlight;
  inFlight = null;
  return taken;
}
