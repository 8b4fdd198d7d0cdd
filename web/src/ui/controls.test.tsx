// @vitest-environment jsdom
import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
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

afterEach(cleanup);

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
    render(<Button {...props}>x</Button>);
    expect(screen.getByRole("button").className).toBe(classes);
  });

  it("doesn't submit its form unless it is a submit button", async () => {
    const user = userEvent.setup();
    const submitted = vi.fn((event: Event) => event.preventDefault());
    render(
      <form onSubmit={(event) => submitted(event.nativeEvent)}>
        <Button className="plain-one">plain</Button>
        <Button className="submit-one" type="submit">
          send
        </Button>
      </form>,
    );
    await user.click(screen.getByRole("button", { name: "plain" }));
    expect(submitted).not.toHaveBeenCalled();
    await user.click(screen.getByRole("button", { name: "send" }));
    expect(submitted).toHaveBeenCalledTimes(1);
  });

  it("passes other attributes on", () => {
    render(
      <Button disabled aria-label="go" data-tour="x">
        go
      </Button>,
    );
    const button = screen.getByRole<HTMLButtonElement>("button");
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
    render(
      <IconButton label="閉じる" title={title} variant="plain">
        ×
      </IconButton>,
    );
    const button = screen.getByRole("button");
    expect(button.getAttribute("aria-label")).toBe("閉じる");
    expect(button.title).toBe(tooltip);
    expect(button.className).toBe("ui-button ui-button--plain ui-button--icon");
  });
});

describe("SegmentedControl and SegmentedOption", () => {
  it.each([
    [true, "true", "ui-button ui-button--plain ui-button--auto ui-segmented-option active extra"],
    [false, "false", "ui-button ui-button--plain ui-button--auto ui-segmented-option extra"],
  ])("selected %s: aria-pressed %s and classes %s", async (selected, pressed, classes) => {
    const user = userEvent.setup();
    const onSelect = vi.fn();
    render(
      <SegmentedControl label="テーマ" className="theme-options">
        <SegmentedOption selected={selected} onSelect={onSelect} className="extra">
          ライト
        </SegmentedOption>
      </SegmentedControl>,
    );
    const group = screen.getByRole("group");
    expect(group.getAttribute("role")).toBe("group");
    expect(group.getAttribute("aria-label")).toBe("テーマ");
    expect(group.className).toBe("ui-segmented-control theme-options");
    const option = within(group).getByRole("button", { name: "ライト" });
    expect(option.getAttribute("aria-pressed")).toBe(pressed);
    expect(option.className).toBe(classes);
    await user.click(option);
    expect(onSelect).toHaveBeenCalledTimes(1);
  });
});

describe("Select", () => {
  it.each([
    [undefined, "ui-select ui-select--md"],
    ["sm", "ui-select ui-select--sm"],
  ] as const)("of size %s has the classes %s and passes its props on", (selectSize, classes) => {
    const onChange = vi.fn();
    render(
      <Select selectSize={selectSize} aria-label="言語" value="en" onChange={onChange}>
        <option value="ja">日本語</option>
        <option value="en">English</option>
      </Select>,
    );
    const select = screen.getByRole<HTMLSelectElement>("combobox", { name: "言語" });
    expect(select.className).toBe(classes);
    expect(select.value).toBe("en");
    expect(select.getAttribute("aria-label")).toBe("言語");
  });
});
