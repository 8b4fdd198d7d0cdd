import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { SessionRecord, StateDocument } from "../document/types";
import { checkpointSession, type DocumentUpdater } from "../session";
import { StoreEngine, type StoreActions, type StoreSnapshot } from "./storeEngine";

export interface AppStore {
  state: StateDocument | null;
  displaySession: SessionRecord | null;
  now: number;
  update(updater: DocumentUpdater): void;
  updateDeferred(updater: DocumentUpdater): void;
  actions: StoreActions;
}

export interface AppStateOptions {
  readOnly?: boolean;
}

// Holds one engine per mount of the hook. Strict mode starts, stops and starts again, so each
// start gets a fresh engine; the write paths always reach the one that runs now.
class StoreConnection {
  private engine: StoreEngine | null = null;
  private snapshot: StoreSnapshot = { state: null, now: Date.now() };
  private listeners = new Set<() => void>();

  constructor(private readonly readOnly: boolean) {}

  readonly connect = (): (() => void) => {
    const engine = new StoreEngine(this.readOnly);
    this.engine = engine;
    engine.subscribe((snapshot) => {
      this.snapshot = snapshot;
      for (const listener of this.listeners) listener();
    });
    engine.start();
    return () => {
      engine.stop();
      if (this.engine === engine) this.engine = null;
    };
  };

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): StoreSnapshot => this.snapshot;

  readonly update = (updater: DocumentUpdater): void => this.engine?.update(updater);

  readonly updateDeferred = (updater: DocumentUpdater): void =>
    this.engine?.updateDeferred(updater);

  readonly actions: StoreActions = {
    prepareCompletionSound: () => this.engine?.actions.prepareCompletionSound(),
    previewCompletionSound: (sound) => this.engine?.actions.previewCompletionSound(sound),
    startStudy: () => this.engine?.actions.startStudy(),
    togglePause: () => this.engine?.actions.togglePause(),
    startBreak: () => this.engine?.actions.startBreak(),
    pause: (reason) => this.engine?.actions.pause(reason),
    resumeVoicePause: () => this.engine?.actions.resumeVoicePause(),
    finish: () => this.engine?.actions.finish(),
    addStudyTime: (seconds) => this.engine?.actions.addStudyTime(seconds),
  };
}

/** The page's store; `readOnly` (the overlay view) is fixed by the first rendering. */
export function useAppState({ readOnly = false }: AppStateOptions = {}): AppStore {
  const [connection] = useState(() => new StoreConnection(readOnly));
  useEffect(() => connection.connect(), [connection]);
  const { state, now } = useSyncExternalStore(connection.subscribe, connection.getSnapshot);
  // The live session: credited up to the clock for display, never written by itself.
  const displaySession = useMemo(
    () => (state ? checkpointSession(state.session, now) : null),
    [state, now],
  );
  return {
    state,
    displaySession,
    now,
    update: connection.update,
    updateDeferred: connection.updateDeferred,
    actions: connection.actions,
  };
}
