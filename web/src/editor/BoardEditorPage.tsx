import {
  useEffect,
  useState,
  useSyncExternalStore,
  type CSSProperties,
  type ReactNode,
} from "react";
import { editorPreviewStorageKey } from "../config";
import type { DisplayPhase, SessionRecord, StateDocument } from "../document/types";
import { displayPhase } from "../session";
import type { PatchSettings, PatchState } from "../store/edits";
import { Button, SegmentedControl, SegmentedOption, joinClassNames, useI18n } from "../ui";
// Ahead of the tabs: their sheets refine the page's and the inspector's rules.
import "./boardEditor.css";
import { ContentTab } from "./ContentTab";
import { previewSessionForState } from "./editorLogic";
import {
  editorTabs,
  editorWideLayoutQuery,
  previewCaptionOf,
  type EditorTab,
} from "./editorTables";
import { LayoutTab } from "./LayoutTab";
import { MessagesTab } from "./MessagesTab";
import { EyeIcon } from "./VisibilityToggle";

export interface BoardEditorPageProps {
  state: StateDocument;
  session: SessionRecord;
  now: number;
  patchSettings: PatchSettings;
  patchState: PatchState;
  /** The recommended board height for the current settings: the preview reserves it. */
  previewHeight: number;
  /** The board as the overlay shows it, over the given session; the app supplies it. */
  renderBoard: (session: SessionRecord) => ReactNode;
  tourActive?: boolean;
}

function readPreviewOpen(): boolean {
  try {
    return window.localStorage.getItem(editorPreviewStorageKey) === "open";
  } catch {
    return false;
  }
}

function subscribeWideLayout(onChange: () => void): () => void {
  if (typeof window.matchMedia !== "function") return () => {};
  const query = window.matchMedia(editorWideLayoutQuery);
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}

const readWideLayout = () =>
  typeof window.matchMedia === "function" && window.matchMedia(editorWideLayoutQuery).matches;

export function BoardEditorPage({
  state,
  session,
  now,
  patchSettings,
  patchState,
  previewHeight,
  renderBoard,
  tourActive = false,
}: BoardEditorPageProps) {
  const { language, t } = useI18n();
  const { settings } = state;
  const [activeTab, setActiveTab] = useState<EditorTab>("widget");
  const [previewOpen, setPreviewOpen] = useState(readPreviewOpen);
  const wideLayout = useSyncExternalStore(subscribeWideLayout, readWideLayout, () => false);
  const [previewedState, setPreviewedState] = useState<DisplayPhase>(() => displayPhase(session));

  // The tour opens on the Content tab; later tab changes during the tour are allowed.
  const [tourSeen, setTourSeen] = useState(false);
  if (tourActive !== tourSeen) {
    setTourSeen(tourActive);
    if (tourActive) setActiveTab("widget");
  }

  useEffect(() => {
    try {
      window.localStorage.setItem(editorPreviewStorageKey, previewOpen ? "open" : "closed");
    } catch {
      // Without storage the choice only lasts for this visit.
    }
  }, [previewOpen]);

  const previewShown = wideLayout || previewOpen || tourActive;
  const previewSession =
    activeTab === "message"
      ? previewSessionForState(session, previewedState, now, settings)
      : session;

  const previewCaption =
    activeTab === "message" ? previewCaptionOf(previewedState, language) : t("OBSに表示される画面");

  const previewLabel = previewOpen ? t("プレビューを閉じる") : t("プレビューを表示");

  return (
    <main className={joinClassNames("page editor-page", !previewShown && "preview-hidden")}>
      <header className="editor-page-header page-heading">
        <div className="editor-title-row">
          <div className="editor-title">
            <h1>{t("配信表示を編集")}</h1>
            <p>{t("視聴者に表示する内容と見た目を調整します")}</p>
          </div>
          {wideLayout ? null : (
            <Button
              variant="surface"
              size="sm"
              className="preview-toggle-button"
              aria-label={previewLabel}
              title={previewLabel}
              aria-pressed={previewOpen}
              onClick={() => setPreviewOpen((open) => !open)}
            >
              <EyeIcon slashed={!previewOpen} />
              {t("プレビュー")}
            </Button>
          )}
        </div>
      </header>

      {previewShown ? (
        <section className="panel editor-preview-panel" data-tour="editor-preview">
          <div className="preview-card-heading">
            <h2>{t("視聴者表示プレビュー")}</h2>
            <span>{previewCaption}</span>
          </div>
          <div
            className={`preview-canvas editor-canvas preview-${settings.layout}`}
            style={{ "--board-preview-height": `${previewHeight}px` } as CSSProperties}
          >
            {renderBoard(previewSession)}
          </div>
        </section>
      ) : null}

      <aside className="panel inspector">
        <SegmentedControl
          className="inspector-tabs"
          label={t("編集する内容")}
          data-tour="editor-tabs"
        >
          {editorTabs.map((tab) => (
            <SegmentedOption
              key={tab.id}
              selected={activeTab === tab.id}
              onSelect={() => setActiveTab(tab.id)}
            >
              {t(tab.label)}
            </SegmentedOption>
          ))}
        </SegmentedControl>
        {activeTab === "widget" ? (
          <ContentTab state={state} patchSettings={patchSettings} patchState={patchState} />
        ) : activeTab === "message" ? (
          <MessagesTab
            state={state}
            patchSettings={patchSettings}
            patchState={patchState}
            previewedState={previewedState}
            onPreviewState={setPreviewedState}
          />
        ) : (
          <LayoutTab settings={settings} patchSettings={patchSettings} />
        )}
      </aside>
    </main>
  );
}
