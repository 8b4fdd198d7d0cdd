import { describe, expect, it } from "vitest";
import type { StateDocument } from "../document/types";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { intervalDurationPatch, mergeSettings } from "./edits";

describe("intervalDurationPatch", () => {
  it.each([
    ["study", 1500, { studyDurationSeconds: 1500, studyMinutes: 25 }],
    ["study", 61.9, { studyDurationSeconds: 61, studyMinutes: 2 }],
    ["study", 59, { studyDurationSeconds: 59, studyMinutes: 1 }],
    ["study", 0, { studyDurationSeconds: 1, studyMinutes: 1 }],
    ["study", -30, { studyDurationSeconds: 1, studyMinutes: 1 }],
    ["study", 86_401, { studyDurationSeconds: 86_400, studyMinutes: 1440 }],
    ["study", Number.NaN, { studyDurationSeconds: 1, studyMinutes: 1 }],
    ["break", 300, { breakDurationSeconds: 300, breakMinutes: 5 }],
    ["break", 90, { breakDurationSeconds: 90, breakMinutes: 2 }],
    // Anything but "study" sets the break.
    ["other", 120, { breakDurationSeconds: 120, breakMinutes: 2 }],
  ])("%s %d s gives %j", (kind, seconds, patch) => {
    expect(intervalDurationPatch(kind, seconds)).toEqual(patch);
  });
});

describe("mergeSettings", () => {
  it("replaces named members whole, keeps the rest and unknown members, and copies", () => {
    const base = hostDefaultDocument() as StateDocument;
    const before: StateDocument = {
      ...base,
      futureMember: { kept: true },
      settings: { ...base.settings, futureSetting: 7 },
    };
    const frozen = JSON.stringify(before);
    const messages = { ...before.settings.messages, idle: "待機" };
    const after = mergeSettings(before, { messages, note: "メモ" });
    expect(JSON.stringify(before)).toBe(frozen);
    expect(after).not.toBe(before);
    expect(after.settings).not.toBe(before.settings);
    expect(after.settings.messages).toBe(messages);
    expect(after.settings.note).toBe("メモ");
    expect(after.settings.futureSetting).toBe(7);
    expect(after.futureMember).toEqual({ kept: true });
    expect(after.session).toBe(before.session);
    expect(after.settings.widgets).toBe(before.settings.widgets);
  });
});
