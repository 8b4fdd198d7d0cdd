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
  completePhase,
  finish,
  isPaused,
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
import {
  keptDocument,
  makeChange,
  rebaseChanges,
  sameValue,
  sessionAction,
  type ChangeApply,
  type ChangeKind,
  type OwnChange,
} from "./ownChanges";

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

/** Sends a document to the host, as a keep-alive request when the browser allows its size. */
function putState(document: StateDocument): Promise<Response> {
  const body = JSON.stringify(document);
  return fetch(hostApi.state, {
    method: "PUT",
    headers: { "Content-Type": "application/json" },
    body,
    keepalive: new Blob([body]).size <= keepaliveBodyLimit,
  });
}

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

// A toggle is kept as what it meant when pressed, so building it again on another window's
// newer document cannot turn a pause into a resume.
const resumeIfPaused: SessionChange = (session, document, t) =>
  isPaused(session) ? togglePause(session, document, t) : session;

/** A save that the host confirmed, kept until its own event shows nothing came before it. */
interface ConfirmedSave {
  /** The last stamp known on the host when it was sent, and its own stamp. */
  fromStamp: number;
  stamp: number;
  changes: OwnChange[];
}

/**
 * The page's one copy of the state document: loading, stamping, the single save loop, the
 * event stream, the fallback copy, the clock and (in the control window) the timed
 * transitions. React only subscribes to it (see useAppState).
 *
 * The control window keeps its own changes as updates on top of the latest document from the
 * host (`base`) until a save confirms them; a newer document from another window gets them
 * built again on top of it, so neither window undoes the other.
 */
export class StoreEngine {
  private state: StateDocument | null = null;
  private now = Date.now();
  private base: StateDocument | null = null;
  private changes: OwnChange[] = [];
  /** How many of `changes`, from the first, are committed; the rest are the waiting edit. */
  private committedCount = 0;
  /**
   * The highest stamp that the host answered to this window's saves (confirmed, or refused
   * with that stamp): the next change goes out above it, and events up to it are older news.
   */
  private confirmedStamp: number | null = null;
  private lastConfirmed: ConfirmedSave | null = null;
  private pendingSave = false;
  private saveLoopRunning = false;
  private heldEvents: StateDocument[] = [];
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
      startStudy: () => this.pressedAction(() => startStudy),
      togglePause: () =>
        this.pressedAction(() =>
          this.state && isPaused(this.state.session) ? resumeIfPaused : pause("manual"),
        ),
      startBreak: () => this.pressedAction(() => startBreak),
      pause: (reason = "manual") => this.runSessionAction(pause(reason)),
      resumeVoicePause: () => this.runSessionAction(resumeVoicePause),
      finish: () => this.runSessionAction(finish),
      addStudyTime: (seconds) => {
        const t = this.readClock();
        this.record((document) => addStudyTime(document, seconds, t), "session", false, t);
      },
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
    this.record((document) => updater(document), "session", false, Date.now());
  };

  readonly updateDeferred = (updater: DocumentUpdater): void => {
    const change = this.changeOfShown((document) => updater(document), "settings", false);
    if (!change) return;
    this.changes = [...this.changes, change];
    this.showDocument(change.result);
    this.cancelEditTimer();
    this.editTimer = setTimeout(this.flushWaitingEdit, editDelayMs);
  };

  /** The immediate write path: the change, with any waiting edit, is committed at once. */
  private record(apply: ChangeApply, kind: ChangeKind, transition: boolean, madeAt: number): void {
    const change = this.changeOfShown(apply, kind, transition, madeAt);
    if (!change) return;
    this.cancelEditTimer();
    // The waiting edit was shown, so the change was made on top of it and goes out with it.
    this.changes = [...this.changes, change];
    this.committedCount = this.changes.length;
    this.commitShown();
  }

  /** The change made on the shown document, stamped; null when it changes nothing. */
  private changeOfShown(
    apply: ChangeApply,
    kind: ChangeKind,
    transition: boolean,
    madeAt = Date.now(),
  ): OwnChange | null {
    if (this.readOnly) return null;
    const shown = this.state;
    if (!shown) return null;
    return makeChange(shown, { madeAt, kind, transition, apply }, this.confirmedStamp ?? 0);
  }

  private runSessionAction(change: SessionChange): void {
    const t = this.readClock();
    const action = sessionAction(change, t);
    this.record(action.apply, action.kind, action.transition, t);
  }

  private pressedAction(change: () => SessionChange): void {
    if (this.readOnly) return;
    this.prepareAudio();
    this.runSessionAction(change());
  }

  /** The current time, which the views read from now on too: an action never acts on a stale day. */
  private readClock(): number {
    const t = Date.now();
    if (!this.readOnly && t !== this.now) {
      this.now = t;
      this.emit();
    }
    return t;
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
    if (this.committedCount === this.changes.length) return;
    this.committedCount = this.changes.length;
    this.commitShown();
  };

  // The save loop ends with the page: a document queued behind a save still on its way would
  // never be sent. It goes out now, as a keep-alive request of its own; the host's stamp order
  // settles which of the two stays, and should the page live on, its own document coming back
  // by event confirms it.
  private readonly leavePage = (): void => {
    this.flushWaitingEdit();
    if (!this.saveLoopRunning || !this.pendingSave) return;
    const queued = this.committedDocument();
    if (!queued) return;
    this.pendingSave = false;
    putState(queued).catch(() => {
      // As a failed attempt of the loop: the change stays in the fallback copy.
    });
  };

  // ---- showing and saving ----

  private showDocument(document: StateDocument): void {
    this.state = document;
    // Every view reads the day and the figures at the time the document changed, not at the
    // last tick, which can be a minute old while nothing is timed.
    this.now = Date.now();
    if (clockKey(document) !== this.shownClockKey) this.restartClock();
    this.emit();
    this.queueTransitions();
  }

  /** The committed part of the own changes: the document that the next save sends. */
  private committedDocument(): StateDocument | null {
    return this.committedCount > 0 ? this.changes[this.committedCount - 1].result : null;
  }

  private commitShown(): void {
    const committed = this.committedDocument();
    if (!committed) return;
    // A waiting edit stays shown on top of what goes out.
    const top = this.changes[this.changes.length - 1].result;
    if (top !== this.state) this.showDocument(top);
    writeFallback(committed);
    this.pendingSave = true;
    void this.runSaveLoop();
  }

  /** Shows `base` with the own changes that still apply built again on top of it. */
  private rebaseOnto(base: StateDocument, floor = this.confirmedStamp ?? 0): void {
    this.base = base;
    const rebased = rebaseChanges(base, this.changes, floor);
    const kept: OwnChange[] = [];
    let committed = 0;
    rebased.forEach((change, index) => {
      if (!change) return;
      kept.push(change);
      if (index < this.committedCount) committed += 1;
    });
    this.changes = kept;
    this.committedCount = committed;
    const shown = kept.at(-1)?.result ?? base;
    if (shown !== this.state) this.showDocument(shown);
  }

  /** Takes a document from the host: the latest one that this window builds on. */
  private adoptHostDocument(document: StateDocument): void {
    const stamp = updatedAtOf(document);
    const own = this.changes.findIndex(
      (change, index) =>
        index < this.committedCount &&
        updatedAtOf(change.result) === stamp &&
        sameValue(change.result, document),
    );
    if (own >= 0) {
      // A save whose answer never came did reach the host: its changes are in, not to be
      // applied a second time.
      this.changes = this.changes.slice(own + 1);
      this.committedCount -= own + 1;
      this.confirmedStamp = Math.max(this.confirmedStamp ?? 0, stamp);
      this.rebaseOnto(document);
      if (this.changes.length === 0) removeFallback();
      return;
    }
    const confirmed = this.lastConfirmed;
    if (confirmed && stamp > confirmed.fromStamp && stamp < confirmed.stamp) {
      // The host held this one before our last save, which was built without it and replaced
      // it: build that save's changes again on top of it and send them once more.
      this.lastConfirmed = null;
      this.changes = [...confirmed.changes, ...this.changes];
      this.committedCount += confirmed.changes.length;
      this.rebaseOnto(document, confirmed.stamp);
      this.commitShown();
      return;
    }
    if (confirmed && stamp >= confirmed.stamp) this.lastConfirmed = null;
    // Our own saves, and what the host held before them, come back by event too.
    if (this.confirmedStamp !== null && stamp <= this.confirmedStamp) return;
    if (isNewerDocument(this.base, document)) this.rebaseOnto(document);
  }

  /** Normalises a copy from the host or storage and takes it when newer; throws on a bad copy. */
  private receiveDocument(raw: unknown): void {
    const normalized = normalizeDocument(raw);
    if (this.readOnly) {
      if (isNewerDocument(this.state, normalized)) {
        this.base = normalized;
        this.showDocument(normalized);
      }
      return;
    }
    this.takeFromHost(normalized);
  }

  /**
   * While a save is on its way the host's answer decides what comes next; what came meanwhile
   * is taken once the attempt has settled.
   */
  private takeFromHost(document: StateDocument): void {
    if (this.saveLoopRunning || this.pendingSave) this.heldEvents.push(document);
    else this.adoptHostDocument(document);
  }

  private async runSaveLoop(): Promise<void> {
    if (this.saveLoopRunning) return;
    this.saveLoopRunning = true;
    try {
      while (this.pendingSave) {
        this.pendingSave = false;
        const count = this.committedCount;
        if (count === 0) continue;
        const sent = this.changes.slice(0, count);
        try {
          await this.send(sent, Math.max(updatedAtOf(this.base), this.confirmedStamp ?? 0));
        } catch {
          // A failed attempt is dropped; the change stays shown and in the fallback copy,
          // and the next commit carries it.
        }
        this.takeHeldEvents();
      }
    } finally {
      this.saveLoopRunning = false;
      this.takeHeldEvents();
    }
  }

  /** Events that came while a save was on its way, taken in the order they came. */
  private takeHeldEvents(): void {
    const held = this.heldEvents;
    this.heldEvents = [];
    for (const document of held) this.adoptHostDocument(document);
  }

  private async send(sentChanges: OwnChange[], fromStamp: number): Promise<void> {
    const sent = sentChanges[sentChanges.length - 1].result;
    const response = await putState(sent);
    if (response.status === 409) {
      const reload = await fetch(hostApi.state);
      if (!reload.ok) throw new Error("reload-after-conflict-failed");
      const hostDocument = normalizeDocument(await reload.json());
      // A host document with the very stamp that was refused stays unshown: the next change
      // goes out above it. A newer one gets this window's changes built again on top of it.
      if (updatedAtOf(hostDocument) <= updatedAtOf(sent)) {
        this.confirmedStamp = Math.max(this.confirmedStamp ?? 0, updatedAtOf(hostDocument));
        return;
      }
      this.rebaseOnto(hostDocument);
      this.commitShown();
      return;
    }
    if (!response.ok) throw new Error("save-failed");
    const echo = normalizeDocument(await response.json());
    const stamp = updatedAtOf(sent);
    // Only the saves and edits made meanwhile stay unconfirmed.
    this.changes = this.changes.slice(sentChanges.length);
    this.committedCount -= sentChanges.length;
    this.confirmedStamp = Math.max(this.confirmedStamp ?? 0, stamp);
    this.lastConfirmed = sentChanges.some((change) => change.kind !== "kept")
      ? { fromStamp, stamp, changes: sentChanges }
      : null;
    if (this.changes.length === 0) {
      this.base = echo;
      this.showDocument(echo);
      removeFallback();
    } else {
      this.rebaseOnto(echo);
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
        this.changes = [...this.changes, keptDocument(this.state, normalizeDocument(localized))];
        this.committedCount = this.changes.length;
        this.cancelEditTimer();
        this.commitShown();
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
