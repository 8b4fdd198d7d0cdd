import { Board } from "../board/Board";
import { useAppState } from "../store/useAppState";
import { AppShell } from "./AppShell";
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
  return <AppRoot />;
}
