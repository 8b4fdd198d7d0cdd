import { useState } from "react";
import { Button, useI18n } from "../ui";
import { deleteButtonText, deleteQuestion } from "./customItemLogic";
import "./streakDeleteControl.css";

export interface StreakDeleteControlProps {
  /** The shown item's name as the editor shows it. */
  name: string;
  onDelete: () => void;
}

/**
 * The delete button, which asks before the item goes. The editor gives each item its own control,
 * so a question left open does not carry over to another item.
 */
export function StreakDeleteControl({ name, onDelete }: StreakDeleteControlProps) {
  const { language, t } = useI18n();
  const [confirming, setConfirming] = useState(false);
  if (!confirming) {
    return (
      <Button
        variant="danger"
        size="auto"
        className="remove-streak-button"
        onClick={() => setConfirming(true)}
      >
        <span>{deleteButtonText(name, language)}</span>
      </Button>
    );
  }
  return (
    <div className="streak-delete-confirm" role="alert">
      <span>{deleteQuestion(name, language)}</span>
      <div>
        <Button size="sm" onClick={() => setConfirming(false)}>
          {t("キャンセル")}
        </Button>
        <Button variant="danger" size="sm" className="confirm-delete-button" onClick={onDelete}>
          {t("削除")}
        </Button>
      </div>
    </div>
  );
}
