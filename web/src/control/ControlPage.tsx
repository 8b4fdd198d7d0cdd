import type { SessionRecord, StateDocument } from "../document/types";
import type { PatchSettings, SetIntervalDuration } from "../store/edits";
import type { StoreActions } from "../store/storeEngine";
import { Button, useI18n } from "../ui";
import { BoardIcon } from "../ui/icons";
import { OffstreamPanel } from "./OffstreamPanel";
import { SessionPanel } from "./SessionPanel";
import { TimerSettingsPanel } from "./TimerSettingsPanel";
import "./controlPage.css";

export interface ControlPageProps {
  state: StateDocument;
  session: SessionRecord;
  now: number;
  actions: StoreActions;
  patchSettings: PatchSettings;
  setIntervalDuration: SetIntervalDuration;
  onEditBoard: () => void;
}

export function ControlPage({
  state,
  session,
  now,
  actions,
  patchSettings,
  setIntervalDuration,
  onEditBoard,
}: ControlPageProps) {
  const { t } = useI18n();
  return (
    <main className="page control-page">
      <header className="page-heading control-page-header">
        <div className="control-page-title">
          <h1>{t("学習タイマー")}</h1>
          <p>{t("学習・休憩・一時停止を切り替え、学習時間を記録します")}</p>
        </div>
        <div className="session-page-actions">
          <Button
            variant="surface"
            className="board-edit-button"
            data-tour="board-edit"
            aria-label={t("配信表示を編集")}
            onClick={onEditBoard}
          >
            <BoardIcon />
            <span>{t("配信表示を編集")}</span>
          </Button>
        </div>
      </header>

      <SessionPanel session={session} now={now} actions={actions} />

      <section className="panel auxiliary-settings-panel" aria-label={t("その他の操作")}>
        <OffstreamPanel session={session} actions={actions} />
        <TimerSettingsPanel
          settings={state.settings}
          actions={actions}
          patchSettings={patchSettings}
          setIntervalDuration={setIntervalDuration}
        />
      </section>
    </main>
  );
}
