import type { SessionRecord, StateDocument } from "../document/types";
import type { PatchSettings, SetIntervalDuration } from "../shell/callbacks";
import type { StoreActions } from "../store/storeEngine";

export interface ControlPageProps {
  state: StateDocument;
  session: SessionRecord;
  now: number;
  actions: StoreActions;
  patchSettings: PatchSettings;
  setIntervalDuration: SetIntervalDuration;
  onEditBoard: () => void;
}

// Placeholder until the control page itself lands.
export function ControlPage(props: ControlPageProps) {
  return (
    <main className="control-page">
      <button type="button" data-tour="board-edit" onClick={props.onEditBoard}>
        配信表示を編集
      </button>
    </main>
  );
}
