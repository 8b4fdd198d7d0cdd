import { lazy, Suspense } from "react";
import { Board } from "../board/Board";
import { useAppState } from "../store/useAppState";
import { I18nProvider } from "../ui/i18n";
import { RenderBoundary } from "../ui/RenderBoundary";
import "../ui/tokens.css";
import { detectOverlayView } from "./view";
import "./app.css";

/** The control window's code, fetched only where it is shown: the overlay never loads it. */
export const loadControlWindow = () => import("../shell/AppShell");

const AppShell = lazy(() => loadControlWindow().then((module) => ({ default: module.AppShell })));

export function AppRoot() {
  const overlay = detectOverlayView();
  const store = useAppState({ readOnly: overlay });
  const placeholder = <div className={overlay ? "overlay-loading" : "app-loading"}>Quenlark</div>;
  if (!store.state || !store.displaySession) return placeholder;
  if (overlay) {
    return (
      <main className="overlay-root">
        {/* A board that fails on this document leaves the source empty until the next one. */}
        <RenderBoundary resetKey={store.state}>
          <Board state={store.state} session={store.displaySession} now={store.now} />
        </RenderBoundary>
      </main>
    );
  }
  return (
    <Suspense fallback={placeholder}>
      <AppShell store={store} />
    </Suspense>
  );
}

export function App() {
  return (
    <I18nProvider>
      <AppRoot />
    </I18nProvider>
  );
}
