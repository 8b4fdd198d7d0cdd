import { fallbackStateStorageKey, hostApi } from "../config";
import {
  detectInterfaceLanguage,
  isNewerDocument,
  localizePristineDocument,
  normalizeDocument,
  parseFallbackCopy,
  pickNewerDocument,
  updatedAtOf,
} from "../document";
import type { PauseReason, StateDocument } from "../document/types";
import {
  addStudyTime,
  applySessionChange,
  completePhase,
  finish,
  pause,
  resumeVoicePause,
  saveCheckpoint,
  startBreak,
  startStudy,
  togglePause,
  type DocumentUpdater,
  type LastRunningEnd,
  type SessionChange,
} from "../session";
import { ensureAudioContext, playCompletionSound } from "../sound";
import { takeFirstStateRead } from "./firstStateRead";

export interface StoreSnapshot {
  state: StateDocument | null;
  now: number;
}

export interface StoreActions {
  prepareCompletionSound(): void;
  previewCompletionSound(sound: string): void;
  startStudy(): void;
  togglePause(): void;
  startBreak(): void;
  pause(reason?: PauseReason): void;
  resumeVoicePause(): void;
  finish(): void;
  addStudyTime(seconds: number): void;
}

const editDelayMs = 120;
const fastTickMs = 1000;
const slowTickMs = 60_000;
// Browsers refuse keep-alive requests whose bodies exceed 64 KiB in total; a larger document
// goes out as an ordinary request instead of failing every save.
const keepaliveBodyLimit = 60 * 1024;

function readFallbackText(): string | null {
  try {
    return window.localStorage.getItem(fallbackStateStorageKey);
  } catch {
    return null;
  }
}

function writeFallback(document: StateDocument): void {
  try {
    window.localStorage.setItem(fallbackStateStorageKey, JSON.stringify(document));
  } catch {
    // Storage full or refused: the save itself still goes ahead.
  }
}

function removeFallback(): void {
  try {
    window.localStorage.removeItem(fallbackStateStorageKey);
  } catch {
    // Nothing to do: a stale copy is only used when it is newer than the host's.
  }
}

function clockKey(document: StateDocument | null): string {
  if (!document) return "none";
  const { phase, phaseEndsAt, tracking } = document.session;
  return `${phase}|${phaseEndsAt}|${tracking}`;
}

function clockPeriod(document: StateDocument | null): number {
  if (!document) return fastTickMs;
  const { phase, phaseEndsAt, tracking } = document.session;
  if (phaseEndsAt != null || (phase === "study" && tracking === true)) return fastTickMs;
  return slowTickMs;
}

/**
 * The page's one copy of the state document: loading, stamping, the single save loop, the
 * event stream, the fallback copy, the clock and (in the control window) the timed
 * transitions. React only subscribes to it (see useAppState).
 */
export class StoreEngine {
  private state: StateDocument | null = null;
  private now = Date.now();
  private pendingSave: StateDocument | null = null;
  private saveLoopRunning = false;
  private waitingEdit: StateDocument | null = null;
  private editTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly lastRunningEnd: LastRunningEnd = { current: null };
  private clockTimer: ReturnType<typeof setInterval> | null = null;
  private shownClockKey = "";
  private transitionsQueued = false;
  private loadAbort: AbortController | null = null;
  private events: EventSource | null = null;
  private stopped = false;
  private listener: (snapshot: StoreSnapshot) => void = () => {};

  readonly actions: StoreActions;

  constructor(private readonly readOnly: boolean) {
    this.actions = {
      prepareCompletionSound: () => this.whenWritable(() => ensureAudioContext()),
      previewCompletionSound: (sound) =>
        this.whenWritable(() => playCompletionSound("study", sound)),
      startStudy: () => this.pressedAction(startStudy),
      togglePause: () => this.pressedAction(togglePause),
      startBreak: () => this.pressedAction(startBreak),
      pause: (reason = "manual") => this.runSessionAction(pause(reason)),
      resumeVoicePause: () => this.runSessionAction(resumeVoicePause),
      finish: () => this.runSessionAction(finish),
      addStudyTime: (seconds) => this.update((document) => addStudyTime(document, seconds)),
    };
  }

  snapshot(): StoreSnapshot {
    return { state: this.state, now: this.now };
  }

  subscribe(listener: (snapshot: StoreSnapshot) => void): void {
    this.listener = listener;
  }

  start(): void {
    this.now = Date.now();
    this.restartClock();
    window.addEventListener("pagehide", this.leavePage);
    if (!this.readOnly) window.addEventListener("pointerdown", this.prepareAudioOnPress);
    this.openEvents();
    void this.initialLoad();
  }

  stop(): void {
    if (this.stopped) return;
    window.removeEventListener("pagehide", this.leavePage);
    window.removeEventListener("pointerdown", this.prepareAudioOnPress);
    this.flushWaitingEdit();
    this.stopped = true;
    this.loadAbort?.abort();
    this.events?.close();
    this.events = null;
    if (this.clockTimer !== null) clearInterval(this.clockTimer);
    this.clockTimer = null;
    this.listener = () => {};
  }

  // ---- write paths ----

  readonly update = (updater: DocumentUpdater): void => {
    const change = this.changeOfShown(updater);
    if (!change) return;
    const { next, stamp } = change;
    this.cancelEditTimer();
    // The waiting edit was shown, so `next` already carries it.
    this.waitingEdit = null;
    this.commitDocument({ ...next, updatedAt: stamp, sessionUpdatedAt: stamp });
  };

  readonly updateDeferred = (updater: DocumentUpdater): void => {
    const change = this.changeOfShown(updater);
    if (!change) return;
    const { next, stamp } = change;
    const edited = { ...next, updatedAt: stamp, settingsUpdatedAt: stamp };
    this.showDocument(edited);
    this.waitingEdit = edited;
    this.cancelEditTimer();
    this.editTimer = setTimeout(this.flushWaitingEdit, editDelayMs);
  };

  /** The shown document after `updater` and the stamp it goes out with; null when nothing changes. */
  private changeOfShown(updater: DocumentUpdater): { next: StateDocument; stamp: number } | null {
    if (this.readOnly) return null;
    const shown = this.state;
    if (!shown) return null;
    const next = updater(shown);
    if (next === shown) return null;
    return { next, stamp: Math.max(Date.now(), updatedAtOf(shown) + 1) };
  }

  private runSessionAction(change: SessionChange): void {
    const t = Date.now();
    this.update((document) => applySessionChange(document, change, t));
  }

  private pressedAction(change: SessionChange): void {
    if (this.readOnly) return;
    this.prepareAudio();
    this.runSessionAction(change);
  }

  private whenWritable(run: () => void): void {
    if (!this.readOnly) run();
  }

  private prepareAudio(): void {
    if (this.state?.settings.completionSoundEnabled !== false) ensureAudioContext();
  }

  private readonly prepareAudioOnPress = (): void => this.prepareAudio();

  private cancelEditTimer(): void {
    if (this.editTimer !== null) clearTimeout(this.editTimer);
    this.editTimer = null;
  }

  private readonly flushWaitingEdit = (): void => {
    this.cancelEditTimer();
    const waiting = this.waitingEdit;
    if (!waiting) return;
    this.waitingEdit = null;
    this.commitDocument(waiting);
  };

  // The save loop ends with the page: a document queued behind a save still on its way would
  // never be sent. It goes out now, as a keep-alive request of its own; the host's stamp order
  // settles which of the two stays.
  private readonly leavePage = (): void => {
    this.flushWaitingEdit();
    const queued = this.pendingSave;
    if (!queued || !this.saveLoopRunning) return;
    this.pendingSave = null;
    this.send(queued).catch(() => {
      // As a failed attempt of the loop: the change stays in the fallback copy.
    });
  };

  // ---- showing and saving ----

  private showDocument(document: StateDocument): void {
    this.state = document;
    if (clockKey(document) !== this.shownClockKey) {
      this.now = Date.now();
      this.restartClock();
    }
    this.emit();
    this.queueTransitions();
  }

  /** Normalises a copy from the host or storage and shows it when it is newer; throws on a bad copy. */
  private receiveDocument(raw: unknown): void {
    const normalized = normalizeDocument(raw);
    if (isNewerDocument(this.state, normalized)) this.showDocument(normalized);
  }

  private commitDocument(document: StateDocument): void {
    if (document !== this.state) this.showDocument(document);
    writeFallback(document);
    this.pendingSave = document;
    void this.runSaveLoop();
  }

  private async runSaveLoop(): Promise<void> {
    if (this.saveLoopRunning) return;
    this.saveLoopRunning = true;
    try {
      while (this.pendingSave) {
        const sent = this.pendingSave;
        this.pendingSave = null;
        try {
          await this.send(sent);
        } catch {
          // A failed attempt is dropped; the change stays shown and in the fallback copy,
          // and the next commit carries it.
        }
      }
    } finally {
      this.saveLoopRunning = false;
    }
  }

  private async send(sent: StateDocument): Promise<void> {
    const body = JSON.stringify(sent);
    const response = await fetch(hostApi.state, {
      method: "PUT",
      headers: { "Content-Type": "application/json" },
      body,
      keepalive: new Blob([body]).size <= keepaliveBodyLimit,
    });
    if (response.status === 409) {
      const reload = await fetch(hostApi.state);
      if (!reload.ok) throw new Error("reload-after-conflict-failed");
      this.receiveDocument(await reload.json());
      return;
    }
    if (!response.ok) throw new Error("save-failed");
    const echo = normalizeDocument(await response.json());
    if (
      this.pendingSave === null &&
      this.waitingEdit === null &&
      updatedAtOf(this.state) === updatedAtOf(sent)
    ) {
      this.showDocument(echo);
      removeFallback();
    }
  }

  // ---- loading and following the host ----

  private async initialLoad(): Promise<void> {
    this.loadAbort = new AbortController();
    // The request goes out first: on a cold start the first read of browser storage is slow.
    const answer = takeFirstStateRead() ?? fetch(hostApi.state, { signal: this.loadAbort.signal });
    const text = readFallbackText();
    const fallback = parseFallbackCopy(text);
    if (text && !fallback) removeFallback();
    try {
      const response = await answer;
      if (!response.ok) throw new Error("state-load-failed");
      const hostDocument: unknown = await response.json();
      if (this.stopped) return;
      const chosen = pickNewerDocument(hostDocument, fallback);
      const localized = localizePristineDocument(chosen, detectInterfaceLanguage());
      this.receiveDocument(localized);
      const fromFallback = fallback !== null && chosen === fallback;
      // This save keeps the stamp it found: the host takes it because a chosen fallback copy
      // is newer than its document, and a localised one is pristine while the host holds 0.
      if (!this.readOnly && (fromFallback || localized !== chosen)) {
        this.commitDocument(normalizeDocument(localized));
      }
    } catch {
      if (this.stopped || !fallback) return;
      try {
        this.receiveDocument(fallback);
      } catch {
        // An unusable fallback copy: wait for the event stream.
      }
    }
  }

  private openEvents(): void {
    if (typeof EventSource === "undefined") return;
    const events = new EventSource(hostApi.events);
    events.onmessage = (message: MessageEvent<string>) => {
      if (this.stopped) return;
      // The control window's own saves come back as their echo; while one is on its way or an
      // edit waits, a streamed copy would only undo what is shown.
      if (
        !this.readOnly &&
        (this.saveLoopRunning || this.pendingSave !== null || this.waitingEdit !== null)
      ) {
        return;
      }
      try {
        this.receiveDocument(JSON.parse(message.data));
      } catch {
        // Not a usable document: ignored.
      }
    };
    // The event source reconnects by itself and each new stream starts with the current document.
    events.onerror = () => {};
    this.events = events;
  }

  // ---- clock and timed transitions ----

  private restartClock(): void {
    if (this.stopped) return;
    this.shownClockKey = clockKey(this.state);
    if (this.clockTimer !== null) clearInterval(this.clockTimer);
    this.clockTimer = setInterval(this.tick, clockPeriod(this.state));
  }

  private readonly tick = (): void => {
    if (this.stopped) return;
    this.now = Date.now();
    this.emit();
    this.runTransitions();
  };

  // Deferred so that a write made by a transition never interleaves with the commit that
  // showed the document it reacts to.
  private queueTransitions(): void {
    if (this.readOnly || this.transitionsQueued) return;
    this.transitionsQueued = true;
    queueMicrotask(() => {
      this.transitionsQueued = false;
      this.runTransitions();
    });
  }

  private runTransitions(): void {
    if (this.readOnly || this.stopped || !this.state) return;
    completePhase(this.state, this.now, this.lastRunningEnd, this.update, playCompletionSound);
    saveCheckpoint(this.state, this.now, this.update);
  }

  private emit(): void {
    this.listener(this.snapshot());
  }
}
