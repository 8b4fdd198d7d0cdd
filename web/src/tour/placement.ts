export interface TourRect {
  left: number;
  top: number;
  width: number;
  height: number;
  bottom: number;
}

export interface CardPlacement {
  left: number;
  top: number;
  width: number;
}

const edge = 12;
const cardReach = 198;

/** Where the card goes beside the framed target in a visible area of the given size. */
export function placeTourCard(
  target: TourRect,
  windowWidth: number,
  windowHeight: number,
): CardPlacement {
  const width = Math.min(340, windowWidth - 24);
  const left = Math.max(edge, Math.min(target.left, windowWidth - width - edge));
  const above = target.bottom + 210 > windowHeight && target.top > 230;
  const top = above
    ? Math.max(edge, target.top - cardReach)
    : Math.min(target.bottom + edge, windowHeight - cardReach);
  return { left, top, width };
}

/** Targets this close to the window's top or bottom are scrolled to the centre before showing. */
export function needsScrollIntoView(target: TourRect, windowHeight: number): boolean {
  return target.top < 84 || target.bottom > windowHeight - 24;
}
