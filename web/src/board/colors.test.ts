import { describe, expect, it } from "vitest";
import { hexToRgba } from "./colors";

describe("hexToRgba", () => {
  it.each([
    ["#abc", 0.5, "rgba(170, 187, 204, 0.5)"],
    ["#000000", 1.4, "rgba(0, 0, 0, 1)"],
    ["#000000", 0.62, "rgba(0, 0, 0, 0.62)"],
    ["#FFFFFF", 1, "rgba(255, 255, 255, 1)"],
    ["#12ab9F", -0.2, "rgba(18, 171, 159, 0)"],
    ["abcdef", 0.25, "rgba(171, 205, 239, 0.25)"],
    // Only the leading run of hexadecimal digits counts; none at all reads as black.
    ["#12zz56", 1, "rgba(0, 0, 18, 1)"],
    ["red", 0.3, "rgba(0, 0, 0, 0.3)"],
    ["#", 1, "rgba(0, 0, 0, 1)"],
    // A prefix that a number parser would accept is not a colour digit run.
    ["#0x1234", 1, "rgba(0, 0, 0, 1)"],
    ["#-12345", 1, "rgba(0, 0, 0, 1)"],
    // More than six digits: the low 24 bits are the colour.
    ["#ff00ff00ff", 1, "rgba(255, 0, 255, 1)"],
  ])("%s at %s gives %s", (color, opacity, expected) => {
    expect(hexToRgba(color, opacity)).toBe(expected);
  });
});
