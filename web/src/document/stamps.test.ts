import { describe, expect, it } from "vitest";
import { hostDefaultDocumentJson } from "../testing/hostDefaultDocument";
import { normalizeDocument } from "./normalize";
import { isNewerDocument, parseFallbackCopy, pickNewerDocument, updatedAtOf } from "./stamps";

describe("stamps", () => {
  it.each([
    [{ updatedAt: 5 }, 5],
    [{ updatedAt: 1.5 }, 1.5],
    [{ updatedAt: "9" }, 0],
    [{ updatedAt: Infinity }, 0],
    [{}, 0],
    [null, 0],
    [undefined, 0],
    [[3], 0],
  ])("updatedAtOf(%o) is %o", (doc, expected) => {
    expect(updatedAtOf(doc)).toBe(expected);
  });

  it.each([
    [null, { updatedAt: 0 }, true],
    [{ updatedAt: 4 }, { updatedAt: 5 }, true],
    [{ updatedAt: 5 }, { updatedAt: 5 }, false],
    [{ updatedAt: 5 }, { updatedAt: 4 }, false],
    [{ updatedAt: 0 }, { updatedAt: "7" }, false],
  ])("isNewerDocument(%o, %o) is %o", (current, incoming, expected) => {
    expect(isNewerDocument(current, incoming)).toBe(expected);
  });

  it("picks the fallback copy only when it is strictly newer", () => {
    const server = { updatedAt: 10 };
    expect(pickNewerDocument(server, { updatedAt: 11 })).toEqual({ updatedAt: 11 });
    expect(pickNewerDocument(server, { updatedAt: 10 })).toBe(server);
    expect(pickNewerDocument(server, { updatedAt: 9 })).toBe(server);
    expect(pickNewerDocument(server, null)).toBe(server);
  });
});

describe("parseFallbackCopy", () => {
  it.each([
    ["no text", null],
    ["empty text", ""],
    ["text that is not JSON", "{not json"],
    ["version 2", JSON.stringify({ version: 2, session: {}, settings: {} })],
    ["version as text", JSON.stringify({ version: "1", session: {}, settings: {} })],
    ["a JSON number", "1"],
    ["no session", JSON.stringify({ version: 1, settings: {} })],
    ["a false settings", JSON.stringify({ version: 1, session: {}, settings: false })],
    ["a zero session", JSON.stringify({ version: 1, session: 0, settings: {} })],
    ["an empty-text settings", JSON.stringify({ version: 1, session: {}, settings: "" })],
  ])("gives nothing for %s", (_name, text) => {
    expect(parseFallbackCopy(text)).toBeNull();
  });

  it("accepts empty objects, which then fail normalisation", () => {
    const copy = parseFallbackCopy(JSON.stringify({ version: 1, session: {}, settings: {} }));
    expect(copy).toEqual({ version: 1, session: {}, settings: {} });
    expect(() => normalizeDocument(copy)).toThrow();
  });

  it("returns a valid copy as parsed, not yet normalised", () => {
    expect(parseFallbackCopy(hostDefaultDocumentJson)).toEqual(JSON.parse(hostDefaultDocumentJson));
  });
});
