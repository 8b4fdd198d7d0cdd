/**
 * Lets pending promise chains (fetch answers, JSON bodies, the store's follow-ups) run without
 * moving any clock. Rendering tests wrap it as `await act(settle)`, so the renders they cause are
 * done too.
 */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}
