import type { SessionRecord, StateDocument } from "../document/types";
import type { PatchSettings, PatchState } from "../shell/callbacks";

export interface BoardEditorPageProps {
  state: StateDocument;
  session: SessionRecord;
  now: number;
  patchSettings: PatchSettings;
  patchState: PatchState;
  tourActive: boolean;
}

// Placeholder until the board editor itself lands.
export function BoardEditorPage(props: BoardEditorPageProps) {
  return <main className="board-editor-page" data-tour-active={props.tourActive || undefined} />;
}
