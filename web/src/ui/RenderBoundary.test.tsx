// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RenderBoundary } from "./RenderBoundary";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(cleanup);

function Part({ doc }: { doc: { name: unknown } }) {
  if (typeof doc.name !== "string") throw new TypeError("not text");
  return <p className="part">{doc.name}</p>;
}

describe("RenderBoundary", () => {
  it("shows the fallback for a part that fails and tries again with the next key only", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const onError = vi.fn();
    const bad = { name: 5 };
    const view = (doc: { name: unknown }) => (
      <div>
        <button type="button">timer</button>
        <RenderBoundary resetKey={doc} fallback={<i className="fallback" />} onError={onError}>
          <Part doc={doc} />
        </RenderBoundary>
      </div>
    );
    const { container, rerender } = render(view(bad));
    expect(container.querySelector(".fallback")).not.toBeNull();
    expect(container.querySelector("button")).not.toBeNull();
    expect(onError).toHaveBeenCalledTimes(1);

    rerender(view(bad));
    expect(container.querySelector(".fallback")).not.toBeNull();
    expect(onError).toHaveBeenCalledTimes(1);

    rerender(view({ name: "本" }));
    expect(container.querySelector(".part")?.textContent).toBe("本");
    rerender(view({ name: null }));
    expect(container.querySelector(".fallback")).not.toBeNull();
    expect(onError).toHaveBeenCalledTimes(2);
  });
});
