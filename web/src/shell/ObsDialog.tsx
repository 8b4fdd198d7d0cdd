import { useEffect, useRef } from "react";
import type { BoardSize } from "../board/recommendedBoardSize";
import { overlayUrl } from "../config";
import type { Language } from "../document/types";
import { Button, IconButton, useI18n } from "../ui";
import { CopyIndicator, ObsLogo, type CopyState } from "../ui/icons";
import type { SizeCopyState, SizeField } from "./copy";

export interface ObsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  recommendedSize: BoardSize;
  urlCopyState: CopyState;
  sizeCopyState: SizeCopyState;
  onCopyUrl: () => void;
  onCopySize: (field: SizeField) => void;
}

const steps = [
  ["1", "OBSでソースを追加", "「ソース」の＋を押し、「ブラウザ」を選びます。"],
  ["2", "URLを設定", "下のURLをブラウザソースのURL欄へ貼り付けます。"],
  ["3", "幅と高さを設定", "現在のレイアウトと表示項目に合わせたサイズを入力します。"],
] as const;

// Texts that carry a number are written in both languages here rather than in the table.
const sizeTexts = {
  ja: {
    group: (w: number, h: number) => `推奨サイズ 幅${w} 高さ${h}`,
    copy: { width: (v: number) => `幅 ${v} をコピー`, height: (v: number) => `高さ ${v} をコピー` },
    copied: { width: "幅をコピーしました", height: "高さをコピーしました" },
    failed: { width: "幅をコピーできませんでした", height: "高さをコピーできませんでした" },
  },
  en: {
    group: (w: number, h: number) => `Recommended size: width ${w}, height ${h}`,
    copy: { width: (v: number) => `Copy width ${v}`, height: (v: number) => `Copy height ${v}` },
    copied: { width: "Width copied", height: "Height copied" },
    failed: { width: "Could not copy width", height: "Could not copy height" },
  },
} satisfies Record<Language, unknown>;

const urlButtonTexts: Record<CopyState, string> = {
  idle: "URLをコピー",
  copied: "コピー済み",
  failed: "コピー失敗",
};

export function ObsDialog({
  open,
  onOpenChange,
  recommendedSize,
  urlCopyState,
  sizeCopyState,
  onCopyUrl,
  onCopySize,
}: ObsDialogProps) {
  const { language, t } = useI18n();
  const dialogRef = useRef<HTMLDialogElement>(null);
  const texts = sizeTexts[language];

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    if (open && !dialog.open) dialog.showModal();
    else if (!open && dialog.open) dialog.close();
  }, [open]);

  const sizeButton = (field: SizeField, label: string) => {
    const state: CopyState = sizeCopyState.field === field ? sizeCopyState.state : "idle";
    const value = recommendedSize[field];
    const live =
      state === "copied" ? texts.copied[field] : state === "failed" ? texts.failed[field] : "";
    return (
      <Button
        variant="plain"
        size="auto"
        className={`obs-size-button obs-size-${field}`}
        aria-label={texts.copy[field](value)}
        title={texts.copy[field](value)}
        onClick={() => onCopySize(field)}
      >
        <span>{t(label)}</span>
        <strong>{value}</strong>
        <CopyIndicator state={state} />
        <span className="visually-hidden" aria-live="polite">
          {live}
        </span>
      </Button>
    );
  };

  return (
    <dialog
      ref={dialogRef}
      className="obs-dialog"
      aria-labelledby="obs-dialog-title"
      onClose={() => onOpenChange(false)}
      onPointerDown={(event) => {
        // The dialog element is the target of presses on the backdrop and on its own scroll bar
        // alike; only a press outside its box is one on the backdrop.
        if (event.target !== event.currentTarget) return;
        const box = event.currentTarget.getBoundingClientRect();
        const inside =
          event.clientX >= box.left &&
          event.clientX <= box.right &&
          event.clientY >= box.top &&
          event.clientY <= box.bottom;
        if (!inside) onOpenChange(false);
      }}
    >
      <div className="obs-dialog-content">
        <div className="obs-dialog-heading">
          <span className="obs-dialog-logo" aria-hidden="true">
            <ObsLogo />
          </span>
          <div>
            <h2 id="obs-dialog-title">{t("OBSに配信ボードを追加")}</h2>
            <p>{t("ブラウザソースとして追加すると、Quenlarkの表示がそのまま反映されます。")}</p>
          </div>
          <IconButton
            variant="plain"
            className="obs-dialog-close"
            label={t("閉じる")}
            onClick={() => onOpenChange(false)}
          >
            ×
          </IconButton>
        </div>
        <ol className="obs-steps">
          {steps.map(([number, title, text]) => (
            <li key={number}>
              <span>{number}</span>
              <div>
                <strong>{t(title)}</strong>
                <p>{t(text)}</p>
              </div>
            </li>
          ))}
        </ol>
        <div className="obs-setup-values">
          <div className="obs-url-field">
            <span>{t("ブラウザソースURL")}</span>
            <div className="obs-url-control">
              <code title={overlayUrl}>{overlayUrl}</code>
              <Button size="sm" className={urlCopyState} aria-live="polite" onClick={onCopyUrl}>
                {t(urlButtonTexts[urlCopyState])}
              </Button>
            </div>
          </div>
          <div
            className="obs-size-fields"
            role="group"
            aria-label={texts.group(recommendedSize.width, recommendedSize.height)}
          >
            {sizeButton("width", "幅")}
            <span aria-hidden="true">×</span>
            {sizeButton("height", "高さ")}
          </div>
          <p className="obs-size-note">
            {t("レイアウトや表示内容を変更したら、OBSの幅と高さも設定し直してください。")}
          </p>
        </div>
      </div>
    </dialog>
  );
}
