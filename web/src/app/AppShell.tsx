import type { AppStore } from "../store/useAppState";

// Stand-in frame of the control window until its own pages are built.
export function AppShell({ store }: { store: AppStore }) {
  return (
    <main className="app-shell" data-updated-at={store.state?.updatedAt ?? 0}>
      <h1>Quenlark</h1>
    </main>
  );
}
