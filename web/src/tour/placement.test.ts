import { describe, expect, it } from "vitest";
import { needsScrollIntoView, placeTourCard, type TourRect } from "./placement";

function rect(left: number, top: number, width: number, height: number): TourRect {
  return { left, top, width, height, bottom: top + height };
}

describe("placeTourCard", () => {
  it.each([
    // target, window width, window height, placement
    [
      "below a target near the top",
      rect(100, 100, 200, 50),
      1120,
      720,
      { left: 100, top: 162, width: 340 },
    ],
    ["narrow window", rect(40, 100, 200, 50), 300, 720, { left: 12, top: 162, width: 276 }],
    [
      "kept off the right edge",
      rect(1000, 100, 100, 40),
      1120,
      720,
      { left: 768, top: 152, width: 340 },
    ],
    [
      "kept off the left edge",
      rect(2, 100, 100, 40),
      1120,
      720,
      { left: 12, top: 152, width: 340 },
    ],
    [
      "above a target near the bottom",
      rect(100, 600, 200, 40),
      1120,
      720,
      { left: 100, top: 402, width: 340 },
    ],
    // Not enough room above: the card stays below, pulled up to fit the window.
    [
      "below when little room above",
      rect(100, 200, 200, 400),
      1120,
      720,
      { left: 100, top: 522, width: 340 },
    ],
    [
      "above, but not past the top",
      rect(100, 231, 200, 480),
      1120,
      720,
      { left: 100, top: 33, width: 340 },
    ],
  ])("%s", (_, target, width, height, placement) => {
    expect(placeTourCard(target, width, height)).toEqual(placement);
  });
});

describe("needsScrollIntoView", () => {
  it.each([
    [rect(0, 83, 10, 10), true],
    [rect(0, 84, 10, 10), false],
    [rect(0, 600, 10, 96), false],
    [rect(0, 600, 10, 97), true],
  ])("%j in a 720 px window: %s", (target, scroll) => {
    expect(needsScrollIntoView(target, 720)).toBe(scroll);
  });
});
