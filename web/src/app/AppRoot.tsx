import { Board } from "../board/Board";
import { AppShell } from "../shell/AppShell";
import { useAppState } from "../store/useAppState";
import { I18nProvider } from "../ui";
import "../ui/tokens.css";
import { detectOverlayView } from "./view";
import "./app.css";

export function AppRoot() {
  const overlay = detectOverlayView();
  const store = useAppState({ readOnly: overlay });
  if (!store.state || !store.displaySession) {
    return <div className={overlay ? "overlay-loading" : "app-loading"}>Quenlark</div>;
  }
  if (overlay) {
    return (
      <main className="overlay-root">
        <Board state={store.state} session={store.displaySession} now={store.now} />
      </main>
    );
  }
  return <AppShell store={store} />;
}

export function App() {
  return (
    <I18nProvider>
      <AppRoot />
    </I18nProvider>
  );
}
