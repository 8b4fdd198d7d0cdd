import { describe, expect, it } from "vitest";
import { isWholeTypedDate } from "./startDateDraft";

describe("isWholeTypedDate", () => {
  it.each([
    ["2025-05-01", true],
    ["1900-01-01", true],
    ["9999-12-31", true],
    ["1899-12-31", false],
    ["0202-05-01", false],
    ["0002-05-01", false],
    ["", false],
    ["20255-05-01", false],
    ["2025-5-1", false],
  ])("%j is whole: %s", (value, whole) => {
    expect(isWholeTypedDate(value)).toBe(whole);
  });
});
