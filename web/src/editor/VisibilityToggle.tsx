import { IconButton, joinClassNames, useI18n } from "../ui";
import "./visibilityToggle.css";

/** The eye; `slashClassName` marks the slash of a visibility switch. */
export function EyeIcon({
  slashed,
  slashClassName,
}: {
  slashed: boolean;
  slashClassName?: string;
}) {
  return (
    <svg aria-hidden="true" viewBox="0 0 20 20" fill="none" stroke="currentColor">
      <path d="M2.5 10s2.7-4.5 7.5-4.5 7.5 4.5 7.5 4.5-2.7 4.5-7.5 4.5S2.5 10 2.5 10Z" />
      <circle cx="10" cy="10" r="2.1" />
      {slashed ? <path className={slashClassName} d="m4 4 12 12" /> : null}
    </svg>
  );
}

export interface VisibilityToggleProps {
  label: string;
  visible: boolean;
  onToggle: () => void;
}

export function VisibilityToggle({ label, visible, onToggle }: VisibilityToggleProps) {
  const { t } = useI18n();
  const text = t(visible ? "{label}を非表示にする" : "{label}を表示する", { label });
  return (
    <IconButton
      label={text}
      className={joinClassNames("visibility-button", visible && "visible")}
      aria-pressed={visible}
      onClick={onToggle}
    >
      <EyeIcon slashed={!visible} slashClassName="visibility-slash" />
    </IconButton>
  );
}
