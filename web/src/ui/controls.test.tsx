// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  Button,
  type ClassNamePart,
  IconButton,
  SegmentedControl,
  SegmentedOption,
  Select,
  joinClassNames,
} from "./controls";
import { click, render, type Rendered } from "../testing/render";

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

describe("joinClassNames", () => {
  it.each([
    [["a", "", "b"], "a b"],
    [["a", false, null, undefined, "c"], "a c"],
    [[false, ""], ""],
  ] satisfies [ClassNamePart[], string][])("%j gives %j", (names, joined) => {
    expect(joinClassNames(...names)).toBe(joined);
  });
});

describe("Button", () => {
  it.each([
    [{}, "ui-button ui-button--surface ui-button--md"],
    [{ variant: "primary", size: "sm" }, "ui-button ui-button--primary ui-button--sm"],
    [
      { variant: "plain", size: "auto", className: "wordmark" },
      "ui-button ui-button--plain ui-button--auto wordmark",
    ],
  ] as const)("with %j has the classes %s", (props, classes) => {
    view = render(<Button {...props}>x</Button>);
    expect(view.container.querySelector("button")!.className).toBe(classes);
  });

  it("doesn't submit its form unless it is a submit button", () => {
    const submitted = vi.fn((event: Event) => event.preventDefault());
    view = render(
      <form onSubmit={(event) => submitted(event.nativeEvent)}>
        <Button className="plain-one">plain</Button>
        <Button className="submit-one" type="submit">
          send
        </Button>
      </form>,
    );
    click(view.container.querySelector(".plain-one"));
    expect(submitted).not.toHaveBeenCalled();
    click(view.container.querySelector(".submit-one"));
    expect(submitted).toHaveBeenCalledTimes(1);
  });

  it("passes other attributes on", () => {
    view = render(
      <Button disabled aria-label="go" data-tour="x">
        go
      </Button>,
    );
    const button = view.container.querySelector("button")!;
    expect(button.disabled).toBe(true);
    expect(button.getAttribute("aria-label")).toBe("go");
    expect(button.dataset.tour).toBe("x");
  });
});

describe("IconButton", () => {
  it.each([
    [undefined, "閉じる"],
    ["Close the dialog", "Close the dialog"],
  ])("with title %s shows the tooltip %s", (title, tooltip) => {
    view = render(
      <IconButton label="閉じる" title={title} variant="plain">
        ×
      </IconButton>,
    );
    const button = view.container.querySelector("button")!;
    expect(button.getAttribute("aria-label")).toBe("閉じる");
    expect(button.title).toBe(tooltip);
    expect(button.className).toBe("ui-button ui-button--plain ui-button--icon");
  });
});

describe("SegmentedControl and SegmentedOption", () => {
  it.each([
    [true, "true", "ui-button ui-button--plain ui-button--auto ui-segmented-option active extra"],
    [false, "false", "ui-button ui-button--plain ui-button--auto ui-segmented-option extra"],
  ])("selected %s: aria-pressed %s and classes %s", (selected, pressed, classes) => {
    const onSelect = vi.fn();
    view = render(
      <SegmentedControl label="テーマ" className="theme-options">
        <SegmentedOption selected={selected} onSelect={onSelect} className="extra">
          ライト
        </SegmentedOption>
      </SegmentedControl>,
    );
    const group = view.container.querySelector("div")!;
    expect(group.getAttribute("role")).toBe("group");
    expect(group.getAttribute("aria-label")).toBe("テーマ");
    expect(group.className).toBe("ui-segmented-control theme-options");
    const option = group.querySelector("button")!;
    expect(option.getAttribute("aria-pressed")).toBe(pressed);
    expect(option.className).toBe(classes);
    click(option);
    expect(onSelect).toHaveBeenCalledTimes(1);
  });
});

describe("Select", () => {
  it.each([
    [undefined, "ui-select ui-select--md"],
    ["sm", "ui-select ui-select--sm"],
  ] as const)("of size %s has the classes %s and passes its props on", (selectSize, classes) => {
    const onChange = vi.fn();
    view = render(
      <Select selectSize={selectSize} aria-label="言語" value="en" onChange={onChange}>
        <option value="ja">日本語</option>
        <option value="en">English</option>
      </Select>,
    );
    const select = view.container.querySelector("select")!;
    expect(select.className).toBe(classes);
    expect(select.value).toBe("en");
    expect(select.getAttribute("aria-label")).toBe("言語");
  });
});
