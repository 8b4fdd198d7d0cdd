// Chromium steps a focused number field under the wheel, so a streamer scrolling the page past a
// field they had just typed in changes its value unseen. The wheel over such a field scrolls what
// it would have scrolled without the field, and the value stays.

const lineHeight = 40;

function pixels(delta: number, mode: number, page: number): number {
  if (mode === WheelEvent.DOM_DELTA_LINE) return delta * lineHeight;
  if (mode === WheelEvent.DOM_DELTA_PAGE) return delta * page;
  return delta;
}

function scrollsVertically(element: Element): boolean {
  const overflow = getComputedStyle(element).overflowY;
  return (
    (overflow === "auto" || overflow === "scroll") && element.scrollHeight > element.clientHeight
  );
}

/** The nearest box above `field` that scrolls, else the page. */
function scrollerOf(field: Element): Element {
  for (let box = field.parentElement; box; box = box.parentElement) {
    if (box === document.body || box === document.documentElement) break;
    if (scrollsVertically(box)) return box;
  }
  return document.scrollingElement ?? document.documentElement;
}

function onWheel(event: WheelEvent) {
  const field = event.target;
  if (!(field instanceof HTMLInputElement) || field.type !== "number") return;
  if (field !== document.activeElement || event.ctrlKey) return;
  event.preventDefault();
  const scroller = scrollerOf(field);
  scroller.scrollBy({
    left: pixels(event.deltaX, event.deltaMode, scroller.clientWidth),
    top: pixels(event.deltaY, event.deltaMode, scroller.clientHeight),
    behavior: "instant",
  });
}

/** Keeps the wheel off focused number fields in `target`'s document; returns the undo. */
export function keepWheelOffNumberFields(target: Document = document): () => void {
  // Not passive: only a listener that may cancel the event keeps the field's own step away.
  target.addEventListener("wheel", onWheel, { capture: true, passive: false });
  return () => target.removeEventListener("wheel", onWheel, { capture: true });
}
