// Measures, inside the page, whether the boxes under a root hold what they show.
import type { Page } from "playwright-core";

export interface Misfit {
  /** What does not fit: "clipped", "outside", "overlap", "text" or "option". */
  kind: string;
  /** The box, as tag and classes of the element and of its parent. */
  box: string;
  detail: string;
}

/**
 * Every box under `root` that does not fit its content:
 * - clipped: a box that clips its content is narrower than that content (scrollWidth > clientWidth);
 * - outside: a child's rectangle reaches past its container's;
 * - overlap: two items of a grid or flex container overlap or keep less than the smaller of the
 *   container's gap and 4 px apart side by side (a label running into its value);
 * - text: a line of text reaches past the box that holds it;
 * - option: an option's text is wider than its select leaves beside the arrow. Selects whose
 *   shown text never changes (`firstOptionOnly`: they always show their first option) are checked
 *   for that one only.
 */
export function misfitsIn(
  page: Page,
  root: string,
  { firstOptionOnly = "none" }: { firstOptionOnly?: string } = {},
): Promise<Misfit[]> {
  return page.evaluate(
    ([rootSelector, fixedSelects]) => {
      const found: Misfit[] = [];
      const tolerance = 0.5;
      const describe = (element: Element) => {
        const own = (e: Element) =>
          e.tagName.toLowerCase() + [...e.classList].map((name) => `.${name}`).join("");
        return element.parentElement
          ? `${own(element.parentElement)} > ${own(element)}`
          : own(element);
      };
      const shown = (element: Element) => {
        const style = getComputedStyle(element);
        const rect = element.getBoundingClientRect();
        return style.display !== "none" && style.visibility !== "hidden" && rect.width > 0;
      };
      const outOfFlow = (element: Element) =>
        ["absolute", "fixed"].includes(getComputedStyle(element).position);
      const blockOf = (element: Element) => {
        let box: Element = element;
        while (getComputedStyle(box).display === "inline" && box.parentElement)
          box = box.parentElement;
        return box;
      };
      const probe = document.createElement("span");
      probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre;left:0;top:0";
      document.body.append(probe);
      const textWidth = (text: string, style: CSSStyleDeclaration) => {
        probe.style.font = style.font;
        probe.style.letterSpacing = style.letterSpacing;
        probe.textContent = text;
        return probe.getBoundingClientRect().width;
      };
      for (const top of document.querySelectorAll(rootSelector)) {
        for (const element of [top, ...top.querySelectorAll("*")]) {
          if (!shown(element) || element.closest(".visually-hidden, svg")) continue;
          const style = getComputedStyle(element);
          const rect = element.getBoundingClientRect();
          if (element instanceof HTMLSelectElement) {
            const room =
              element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
            const options = element.matches(fixedSelects)
              ? [element.options[0]]
              : [...element.options];
            for (const option of options) {
              const width = textWidth(option.text, style);
              if (width > room + tolerance)
                found.push({
                  kind: "option",
                  box: describe(element),
                  detail: `"${option.text}" needs ${width.toFixed(1)} px, has ${room.toFixed(1)}`,
                });
            }
            continue;
          }
          const scrolls = ["auto", "scroll"].includes(style.overflowX);
          if (
            style.overflowX !== "visible" &&
            !scrolls &&
            element.scrollWidth > element.clientWidth
          )
            found.push({
              kind: "clipped",
              box: describe(element),
              detail: `content ${element.scrollWidth} px in ${element.clientWidth} px`,
            });
          for (const node of element.childNodes) {
            if (node.nodeType !== Node.TEXT_NODE || !node.textContent?.trim()) continue;
            const holder = blockOf(element).getBoundingClientRect();
            const range = document.createRange();
            range.selectNodeContents(node);
            const line = [...range.getClientRects()].find(
              (part) =>
                part.width > 0 &&
                (part.left < holder.left - tolerance || part.right > holder.right + tolerance),
            );
            if (line)
              found.push({
                kind: "text",
                box: describe(blockOf(element)),
                detail: `"${node.textContent.trim().slice(0, 40)}" reaches past its box`,
              });
          }
          if (/grid|flex/.test(style.display)) {
            const gap = Math.min(parseFloat(style.columnGap) || 0, 4);
            const items = [...element.children].filter((item) => shown(item) && !outOfFlow(item));
            items.forEach((first, index) => {
              const a = first.getBoundingClientRect();
              for (const second of items.slice(index + 1)) {
                const b = second.getBoundingClientRect();
                const across = Math.min(a.right, b.right) - Math.max(a.left, b.left);
                const down = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
                if (down > tolerance && across > -gap + tolerance)
                  found.push({
                    kind: "overlap",
                    box: describe(element),
                    detail: `${describe(first)} and ${describe(second)} ${across > 0 ? "overlap" : "touch"}`,
                  });
              }
            });
          }
          const parent = element.parentElement;
          if (element === top || !parent || outOfFlow(element)) continue;
          if (style.display === "inline" || getComputedStyle(parent).display === "inline") continue;
          const container = parent.getBoundingClientRect();
          const past = Math.max(container.left - rect.left, rect.right - container.right);
          if (past > tolerance)
            found.push({
              kind: "outside",
              box: describe(element),
              detail: `${past.toFixed(1)} px past ${describe(parent)}`,
            });
        }
      }
      probe.remove();
      if (document.documentElement.scrollWidth > document.documentElement.clientWidth)
        found.push({ kind: "clipped", box: "html", detail: "the page scrolls sideways" });
      return found;
    },
    [root, firstOptionOnly],
  );
}
