import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Board } from "../board/Board";
import { recommendedBoardSize } from "../board/recommendedBoardSize";
import { guidedTourStorageKey, copyFeedbackMilliseconds } from "../config";
import { ControlPage } from "../control/ControlPage";
import { languageOf } from "../document";
import type { Settings } from "../document/types";
import { BoardEditorPage } from "../editor/BoardEditorPage";
import type { DocumentUpdater } from "../session";
import { intervalDurationPatch, mergeSettings, type IntervalKind } from "../store/edits";
import type { AppStore } from "../store/useAppState";
import { GuidedTour } from "../tour/GuidedTour";
import {
  Button,
  SegmentedControl,
  SegmentedOption,
  Select,
  joinClassNames,
  keepWheelOffNumberFields,
  readStoredTheme,
  useI18n,
  writeTheme,
} from "../ui";
import { SlidersIcon, ObsLogo, type CopyState } from "../ui/icons";
import { RenderBoundary } from "../ui/RenderBoundary";
import { copyOverlayAddress, copySizeValue, type SizeCopyState, type SizeField } from "./copy";
import { ObsDialog } from "./ObsDialog";
import "./shell.css";

export type ActivePage = "control" | "editor";

function tourNotYetClosed(): boolean {
  try {
    return !window.localStorage.getItem(guidedTourStorageKey);
  } catch {
    return true;
  }
}

function scrollToTop() {
  window.scrollTo({ top: 0, left: 0, behavior: "instant" });
}

/** One labelled row of the settings popover. */
function SettingsGroup({
  label,
  className,
  children,
}: {
  label: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <div className={joinClassNames("app-settings-group", className)}>
      <span>{label}</span>
      {children}
    </div>
  );
}

export function AppShell({ store }: { store: AppStore }) {
  const { language, setLanguage, t } = useI18n();
  const { state, displaySession, now, actions, updateDeferred } = store;
  const [activePage, setActivePage] = useState<ActivePage>("control");
  const [urlCopyState, setUrlCopyState] = useState<CopyState>("idle");
  const [sizeCopyState, setSizeCopyState] = useState<SizeCopyState>({ field: null, state: "idle" });
  const [obsDialogOpen, setObsDialogOpen] = useState(false);
  const [tourActive, setTourActive] = useState(tourNotYetClosed);
  const [darkTheme, setDarkTheme] = useState(() => readStoredTheme() === "dark");
  const settingsRef = useRef<HTMLDetailsElement>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => writeTheme(darkTheme ? "dark" : "light"), [darkTheme]);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  useEffect(() => keepWheelOffNumberFields(), []);

  // A press anywhere outside the open settings closes them; presses inside keep them open.
  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      const details = settingsRef.current;
      if (details?.open && !details.contains(event.target as Node)) details.open = false;
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, []);

  const settings = state?.settings;
  const recommendedSize = useMemo(
    () => (state && settings ? recommendedBoardSize(state) : { width: 0, height: 0 }),
    // The size depends on the settings alone; a session change must not recompute it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [settings],
  );

  const patchState = useCallback(
    (updater: DocumentUpdater) => updateDeferred(updater),
    [updateDeferred],
  );
  const patchSettings = useCallback(
    (patch: Partial<Settings>) => patchState((document) => mergeSettings(document, patch)),
    [patchState],
  );
  const setIntervalDuration = useCallback(
    (kind: IntervalKind, seconds: number) => patchSettings(intervalDurationPatch(kind, seconds)),
    [patchSettings],
  );

  const later = useCallback((run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, copyFeedbackMilliseconds);
    timers.current.add(timer);
  }, []);

  const copyOverlayUrl = useCallback(async () => {
    const copied = await copyOverlayAddress();
    setUrlCopyState(copied ? "copied" : "failed");
    later(() => setUrlCopyState("idle"));
  }, [later]);

  const copyRecommendedSize = useCallback(
    async (field: SizeField) => {
      const copied = await copySizeValue(recommendedSize[field]);
      setSizeCopyState({ field, state: copied ? "copied" : "failed" });
      later(() => setSizeCopyState({ field: null, state: "idle" }));
    },
    [later, recommendedSize],
  );

  const navigateTo = useCallback((page: ActivePage) => {
    setActivePage(page);
    scrollToTop();
  }, []);
  const onEditBoard = useCallback(() => navigateTo("editor"), [navigateTo]);
  const onEditorFailed = useCallback(() => setActivePage("control"), []);

  const replayTour = () => {
    settingsRef.current?.removeAttribute("open");
    scrollToTop();
    requestAnimationFrame(() => setTourActive(true));
  };

  const finishTour = useCallback(() => {
    try {
      window.localStorage.setItem(guidedTourStorageKey, "completed");
    } catch {
      // Without storage the tour simply shows again at the next start.
    }
    setTourActive(false);
  }, []);

  if (!state || !displaySession) return null;

  const controlPage = (
    <ControlPage
      state={state}
      session={displaySession}
      now={now}
      actions={actions}
      patchSettings={patchSettings}
      setIntervalDuration={setIntervalDuration}
      onEditBoard={onEditBoard}
    />
  );

  return (
    <div className="app-shell">
      <header className={`app-header app-header-${activePage}`}>
        <div className="app-header-inner">
          <div className="header-navigation">
            <Button
              variant="plain"
              size="auto"
              className="wordmark"
              title={t("ホームへ戻る")}
              onClick={() => navigateTo("control")}
            >
              Quenlark
            </Button>
            <span className="beta-badge">{t("ベータ")}</span>
          </div>
          <div className="header-actions">
            <Button
              className="header-obs-button"
              title={t("OBSへの追加方法を開く")}
              aria-label={t("OBSへの追加方法を開く")}
              onClick={() => setObsDialogOpen(true)}
            >
              <ObsLogo />
              <span>{t("OBSへ追加")}</span>
            </Button>
            <details className="app-settings" ref={settingsRef}>
              <summary>
                <SlidersIcon />
                <span>{t("設定")}</span>
              </summary>
              <div className="app-settings-popover">
                <div className="app-settings-heading">
                  <strong>{t("アプリ設定")}</strong>
                </div>
                <SettingsGroup label={t("操作画面のテーマ")}>
                  <SegmentedControl className="theme-options" label={t("操作画面のテーマ")}>
                    <SegmentedOption selected={!darkTheme} onSelect={() => setDarkTheme(false)}>
                      {t("ライト")}
                    </SegmentedOption>
                    <SegmentedOption selected={darkTheme} onSelect={() => setDarkTheme(true)}>
                      {t("ダーク")}
                    </SegmentedOption>
                  </SegmentedControl>
                </SettingsGroup>
                <SettingsGroup label={t("操作画面の言語")}>
                  <Select
                    selectSize="sm"
                    aria-label={t("操作画面の言語")}
                    value={language}
                    onChange={(event) => setLanguage(languageOf(event.target.value))}
                  >
                    <option value="ja">{t("日本語")}</option>
                    <option value="en">English</option>
                  </Select>
                </SettingsGroup>
                <SettingsGroup label={t("ヘルプ")}>
                  <Button
                    variant="plain"
                    size="auto"
                    className="guided-tour-replay"
                    onClick={replayTour}
                  >
                    {t("この画面の使い方")}
                  </Button>
                </SettingsGroup>
                <SettingsGroup label={t("開発支援")} className="app-support-group">
                  <Button
                    variant="plain"
                    size="auto"
                    className="app-support-placeholder"
                    disabled
                    title={t("支援窓口を準備しています")}
                  >
                    <span>{t("開発を支援")}</span>
                    <small>{t("近日公開")}</small>
                  </Button>
                </SettingsGroup>
              </div>
            </details>
          </div>
        </div>
      </header>
      <ObsDialog
        open={obsDialogOpen}
        onOpenChange={setObsDialogOpen}
        recommendedSize={recommendedSize}
        urlCopyState={urlCopyState}
        sizeCopyState={sizeCopyState}
        onCopyUrl={copyOverlayUrl}
        onCopySize={copyRecommendedSize}
      />
      {activePage === "editor" ? (
        // An editor that fails on this document gives the window back to the timer.
        <RenderBoundary resetKey={state} fallback={controlPage} onError={onEditorFailed}>
          <BoardEditorPage
            state={state}
            session={displaySession}
            now={now}
            patchSettings={patchSettings}
            patchState={patchState}
            previewHeight={recommendedSize.height}
            renderBoard={(previewSession) => (
              // A preview that fails leaves the fields usable, so the document can be mended.
              <RenderBoundary resetKey={state}>
                <Board state={state} session={previewSession} now={now} />
              </RenderBoundary>
            )}
            tourActive={tourActive}
          />
        </RenderBoundary>
      ) : (
        controlPage
      )}
      {tourActive && <GuidedTour page={activePage} onClose={finishTour} />}
    </div>
  );
}
