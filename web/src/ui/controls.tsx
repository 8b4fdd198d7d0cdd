import "./controls.css";
import type { ButtonHTMLAttributes, HTMLAttributes, ReactNode, SelectHTMLAttributes } from "react";

export type ClassNamePart = string | false | null | undefined;

/** Joins the class names that are set, skipping empty and false ones. */
export function joinClassNames(...names: ClassNamePart[]): string {
  return names.filter(Boolean).join(" ");
}

export type ButtonVariant = "surface" | "primary" | "ghost" | "danger" | "plain";
export type ButtonSize = "sm" | "md" | "icon" | "auto";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

// The type defaults to "button" so that a button inside a form never submits it by accident.
export function Button({
  variant = "surface",
  size = "md",
  type = "button",
  className,
  ...rest
}: ButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      className={joinClassNames(
        "ui-button",
        `ui-button--${variant}`,
        `ui-button--${size}`,
        className,
      )}
    />
  );
}

export interface IconButtonProps extends Omit<ButtonProps, "size"> {
  label: string;
  children?: ReactNode;
}

export function IconButton({ label, title, children, ...rest }: IconButtonProps) {
  return (
    <Button {...rest} size="icon" aria-label={label} title={title ?? label}>
      {children}
    </Button>
  );
}

export interface SegmentedControlProps extends HTMLAttributes<HTMLDivElement> {
  label: string;
}

export function SegmentedControl({ label, className, children, ...rest }: SegmentedControlProps) {
  return (
    <div
      {...rest}
      role="group"
      aria-label={label}
      className={joinClassNames("ui-segmented-control", className)}
    >
      {children}
    </div>
  );
}

export interface SegmentedOptionProps {
  selected: boolean;
  onSelect: () => void;
  className?: string;
  children?: ReactNode;
}

export function SegmentedOption({ selected, onSelect, className, children }: SegmentedOptionProps) {
  return (
    <Button
      variant="plain"
      size="auto"
      className={joinClassNames("ui-segmented-option", selected && "active", className)}
      aria-pressed={selected}
      onClick={onSelect}
    >
      {children}
    </Button>
  );
}

export type SelectSize = "sm" | "md";

export interface SelectProps extends SelectHTMLAttributes<HTMLSelectElement> {
  selectSize?: SelectSize;
}

export function Select({ selectSize = "md", className, ...rest }: SelectProps) {
  return (
    <select
      {...rest}
      className={joinClassNames("ui-select", `ui-select--${selectSize}`, className)}
    />
  );
}
