import { act } from "react";

/** Queries and inputs of the rendering tests, made the way a streamer's clicks and typing arrive. */
export const $ = <T extends Element = HTMLElement>(el: ParentNode, selector: string) => {
  const found = el.querySelector<T>(selector as string);
  if (!found) throw new Error(`nothing matches ${selector}`);
  return found as T;
};

export function byLabel<T extends Element = HTMLElement>(el: ParentNode, label: string): T {
  return $<T>(el, `[aria-label="${label}"]`);
}

export function buttonWithText(el: ParentNode, text: string): HTMLButtonElement {
  const button = [...el.querySelectorAll("button")].find((b) => b.textContent?.trim() === text);
  if (!button) throw new Error(`no button reads ${text}`);
  return button;
}

export const click = (element: Element) => act(() => (element as HTMLElement).click());

/** Sets a field's value past React's own tracking, then sends the event a real edit sends. */
export function setValue(
  element: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement,
  value: string,
) {
  const prototype = Object.getPrototypeOf(element);
  Object.getOwnPropertyDescriptor(prototype, "value")!.set!.call(element, value);
  const type = element instanceof HTMLSelectElement ? "change" : "input";
  act(() => {
    element.dispatchEvent(new Event(type, { bubbles: true }));
  });
}
