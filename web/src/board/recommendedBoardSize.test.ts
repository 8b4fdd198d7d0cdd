import { describe, expect, it } from "vitest";
import type { StateDocument, WidgetId } from "../document/types";
import {
  allTwelveWidgets,
  boardSizeCases,
  defaultSetWithout,
  defaultWidgetSet,
} from "../testing/boardSizeCases";
import { hostDefaultDocument } from "../testing/hostDefaultDocument";
import { documentWith } from "../testing/sessionDocuments";
import { recommendedBoardSize } from "./recommendedBoardSize";

/** The default document with this layout, these slots shown and this many custom items. */
function boardDocument(
  layout: string,
  visible: WidgetId[],
  items: number,
  changes: (settings: Record<string, unknown>) => void = () => {},
): StateDocument {
  const settings: Record<string, unknown> = {
    ...hostDefaultDocument().settings,
    layout,
    widgets: allTwelveWidgets.map((id) => ({ id, visible: visible.includes(id) })),
    streaks: Array.from({ length: items }, (_, i) => ({
      id: `item-${i}`,
      name: `Item ${i}`,
      kind: "count",
      count: i,
      unit: "x",
      visible: true,
    })),
  };
  changes(settings);
  return documentWith({ settings });
}

describe("recommendedBoardSize", () => {
  it.each(boardSizeCases)("%s", (_name, visible, items, horizontal, vertical) => {
    expect(recommendedBoardSize(boardDocument("horizontal", visible, items))).toEqual({
      width: 600,
      height: horizontal,
    });
    expect(recommendedBoardSize(boardDocument("vertical", visible, items))).toEqual({
      width: 320,
      height: vertical,
    });
  });

  it("gives the host's default document 600 x 212", () => {
    expect(recommendedBoardSize(hostDefaultDocument() as unknown as StateDocument)).toEqual({
      width: 600,
      height: 212,
    });
  });

  it("sizes an unknown layout as horizontal", () => {
    expect(recommendedBoardSize(boardDocument("diagonal", defaultWidgetSet, 5)).width).toBe(600);
    expect(recommendedBoardSize(boardDocument("diagonal", defaultWidgetSet, 5)).height).toBe(252);
  });

  it("counts items only while a visible slot holds the custom items", () => {
    const hiddenSlot = defaultSetWithout("streaks");
    // Five items with their slot hidden size like no items at all.
    expect(recommendedBoardSize(boardDocument("horizontal", hiddenSlot, 5)).height).toBe(
      recommendedBoardSize(boardDocument("horizontal", hiddenSlot, 0)).height,
    );
    // Without items and without off-stream, the supplement row is left out (vertical 424 - 38).
    expect(
      recommendedBoardSize(boardDocument("vertical", defaultSetWithout("offstream"), 0)).height,
    ).toBe(388);
    // Hidden items do not count either.
    const hiddenItems = boardDocument("vertical", defaultWidgetSet, 5, (settings) => {
      for (const item of settings.streaks as { visible: boolean }[]) item.visible = false;
    });
    expect(recommendedBoardSize(hiddenItems).height).toBe(424);
  });

  it("follows the slot that holds the custom items, not the slot's id", () => {
    // metric4 holds the custom items and the streaks slot holds the week figure.
    const moved = (visible: WidgetId[]) =>
      boardDocument("vertical", visible, 5, (settings) => {
        settings.metricKinds = {
          ...(settings.metricKinds as object),
          streaks: "week",
          metric4: "streaks",
        };
      });
    // streaks slot visible (week figure) but metric4 hidden: three metrics, no items.
    expect(recommendedBoardSize(moved(defaultWidgetSet)).height).toBe(
      Math.ceil((2 + 48 + 90 + 92 + (28 + 54 + 20) + 38 + 80) / 4) * 4,
    );
    // metric4 visible too: the five items count again, each on a line of its own after the
    // off-stream time's.
    expect(recommendedBoardSize(moved([...defaultWidgetSet, "metric4"])).height).toBe(
      Math.ceil((2 + 48 + 90 + 92 + (28 + 54 + 20) + (20 + 18 * 6 + 8 * 5) + 80) / 4) * 4,
    );
  });
});
