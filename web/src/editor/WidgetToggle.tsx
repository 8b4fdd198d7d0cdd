import type { StateDocument, WidgetId } from "../document/types";
import type { PatchState } from "../store/edits";
import { isWidgetVisible, withWidgetVisible } from "./editorLogic";
import { VisibilityToggle } from "./VisibilityToggle";

export interface WidgetToggleProps {
  state: StateDocument;
  patchState: PatchState;
  id: WidgetId;
  label: string;
}

/** The visibility switch of one board widget. */
export function WidgetToggle({ state, patchState, id, label }: WidgetToggleProps) {
  const visible = isWidgetVisible(state, id);
  return (
    <VisibilityToggle
      label={label}
      visible={visible}
      onToggle={() => patchState((document) => withWidgetVisible(document, id, !visible))}
    />
  );
}
