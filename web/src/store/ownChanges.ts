import { updatedAtOf } from "../document";
import type { StateDocument } from "../document/types";
import { applySessionChange, type SessionChange } from "../session";

/**
 * Which stamp a change raises besides `updatedAt`; "kept" is a whole document saved with the
 * stamp it already has (a chosen fallback copy or a first-run localisation).
 */
export type ChangeKind = "session" | "settings" | "kept";

/**
 * Builds the next document from the one it is given; the same document means no change.
 * `again` is true when the change is built once more on a newer document from the host.
 */
export type ChangeApply = (document: StateDocument, again: boolean) => StateDocument;

export interface ChangeSpec {
  /** When the change was made: its stamp, and the instant that settles a clash with another window. */
  readonly madeAt: number;
  readonly kind: ChangeKind;
  /** A session action: another window's later action in the meantime takes its place. */
  readonly transition: boolean;
  readonly apply: ChangeApply;
}

/**
 * A session action pressed at `t`. Built again on another window's newer document, it happens no
 * earlier than the instant up to which that document already credited study, so no second is
 * credited twice.
 */
export function sessionAction(change: SessionChange, t: number): ChangeSpec {
  return {
    madeAt: t,
    kind: "session",
    transition: true,
    apply: (document, again) =>
      applySessionChange(
        document,
        change,
        again ? Math.max(t, Number(document.session.lastCheckpointAt) || 0) : t,
      ),
  };
}

/** A change of this window that the host has not confirmed yet, kept as the update it is. */
export interface OwnChange extends ChangeSpec {
  /** The document it was last built on, and the stamped document it made of it. */
  readonly input: StateDocument | null;
  readonly result: StateDocument;
}

const stampMembers = new Set(["updatedAt", "settingsUpdatedAt", "sessionUpdatedAt"]);
const phaseMembers = [
  "phase",
  "tracking",
  "intervalCompleted",
  "phaseStartedAt",
  "phaseEndsAt",
  "pausedRemainingSeconds",
  "pauseReason",
] as const;

export function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const aKeys = Object.keys(a);
  const bRecord = b as Record<string, unknown>;
  if (aKeys.length !== Object.keys(b).length) return false;
  const aRecord = a as Record<string, unknown>;
  return aKeys.every((key) => key in bRecord && sameValue(aRecord[key], bRecord[key]));
}

function stampOf(document: StateDocument, member: string): number {
  const stamp = document[member];
  return typeof stamp === "number" && Number.isFinite(stamp) ? stamp : 0;
}

function stamped(document: StateDocument, kind: ChangeKind, stamp: number): StateDocument {
  if (kind === "kept") return document;
  const section = kind === "settings" ? "settingsUpdatedAt" : "sessionUpdatedAt";
  return { ...document, updatedAt: stamp, [section]: stamp };
}

function stampAfter(change: ChangeSpec, input: StateDocument, floor: number): number {
  return Math.max(change.madeAt, Math.max(updatedAtOf(input), floor) + 1);
}

/** The change made on `input`, stamped above it and above `floor`; null when it changes nothing. */
export function makeChange(input: StateDocument, spec: ChangeSpec, floor = 0): OwnChange | null {
  const next = spec.apply(input, false);
  if (next === input) return null;
  return { ...spec, input, result: stamped(next, spec.kind, stampAfter(spec, input, floor)) };
}

/** A whole document committed with its own stamp, over whatever was shown before it. */
export function keptDocument(input: StateDocument | null, document: StateDocument): OwnChange {
  return {
    madeAt: updatedAtOf(document),
    kind: "kept",
    transition: false,
    apply: () => document,
    input,
    result: document,
  };
}

function changedMembers(
  before: Record<string, unknown>,
  after: Record<string, unknown>,
  skip: (member: string) => boolean,
): string[] {
  const members = new Set([...Object.keys(before), ...Object.keys(after)]);
  return [...members].filter(
    (member) => !skip(member) && !sameValue(before[member], after[member]),
  );
}

function withMember(
  record: Record<string, unknown>,
  member: string,
  from: Record<string, unknown>,
): Record<string, unknown> {
  const next = { ...record };
  if (member in from) next[member] = from[member];
  else delete next[member];
  return next;
}

/**
 * Where this change and another window's newer document both changed a member, the later of
 * the two keeps it: the other window's value when its stamp for that part is later.
 */
function keepLaterMembers(
  change: OwnChange,
  before: StateDocument,
  input: StateDocument,
  next: StateDocument,
): StateDocument {
  let result = next;
  const settingsLater = stampOf(input, "settingsUpdatedAt") > change.madeAt;
  if (settingsLater) {
    const ours = changedMembers(before.settings, change.result.settings, () => false);
    const theirs = new Set(changedMembers(before.settings, input.settings, () => false));
    let settings: Record<string, unknown> = result.settings;
    for (const member of ours) {
      if (theirs.has(member)) settings = withMember(settings, member, input.settings);
    }
    if (settings !== result.settings) result = { ...result, settings: settings as never };
  }
  if (updatedAtOf(input) > change.madeAt) {
    const other = (member: string) =>
      stampMembers.has(member) || member === "settings" || member === "session";
    const ours = changedMembers(before, change.result, other);
    const theirs = new Set(changedMembers(before, input, other));
    for (const member of ours) {
      if (theirs.has(member)) result = withMember(result, member, input) as StateDocument;
    }
  }
  return result;
}

function phaseChanged(before: StateDocument, input: StateDocument): boolean {
  return phaseMembers.some((member) => !sameValue(before.session[member], input.session[member]));
}

function sameApartFromStamps(a: StateDocument, b: StateDocument): boolean {
  return changedMembers(a, b, (member) => stampMembers.has(member)).length === 0;
}

/**
 * The change built again on a newer `input`. Null when it no longer changes anything, when it is
 * a kept document (the newer one wins), or when it is a session action and the other window
 * made a later one meanwhile.
 */
export function rebaseChange(change: OwnChange, input: StateDocument, floor = 0): OwnChange | null {
  if (input === change.input && updatedAtOf(change.result) > floor) return change;
  if (change.kind === "kept") return input === change.input ? change : null;
  const before = change.input;
  if (
    before &&
    change.transition &&
    phaseChanged(before, input) &&
    stampOf(input, "sessionUpdatedAt") > change.madeAt
  ) {
    return null;
  }
  let next = change.apply(input, true);
  if (next === input) return null;
  if (before) next = keepLaterMembers(change, before, input, next);
  if (sameApartFromStamps(next, input)) return null;
  return { ...change, input, result: stamped(next, change.kind, stampAfter(change, input, floor)) };
}

/**
 * Every change built again, in order, on `base`; the entry of a change that no longer applies
 * is null.
 */
export function rebaseChanges(
  base: StateDocument,
  changes: readonly OwnChange[],
  floor = 0,
): (OwnChange | null)[] {
  let input = base;
  return changes.map((change) => {
    const rebased = rebaseChange(change, input, floor);
    if (rebased) input = rebased.result;
    return rebased;
  });
}
