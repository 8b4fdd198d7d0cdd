export interface TourStep {
  selector: string;
  title: string;
  description: string;
}

export const controlTourSteps: readonly TourStep[] = [
  {
    selector: '[data-tour="phase-controls"]',
    title: "学習と休憩を切り替える",
    description: "配信中の操作はここだけで完結します。学習時間は、学習中だけ自動で記録されます。",
  },
  {
    selector: '[data-tour="board-edit"]',
    title: "配信表示を編集する",
    description: "視聴者へ見せる内容やメッセージを変更する時に使います。",
  },
  {
    selector: '[data-tour="offstream-study"]',
    title: "配信外の学習時間を加える",
    description: "配信前などに勉強した時間を、今日の学習時間へ追加・差し引きできます。",
  },
  {
    selector: '[data-tour="timer-settings"]',
    title: "時間と動作を設定する",
    description: "学習・休憩の時間、自動切替、終了音を必要な時だけ変更できます。",
  },
];

export const editorTourSteps: readonly TourStep[] = [
  {
    selector: '[data-tour="editor-preview"]',
    title: "プレビューで確認する",
    description:
      "変更した内容が視聴者にどう見えるか、ここで確認できます。OBSにも同じ表示が反映されます。",
  },
  {
    selector: '[data-tour="editor-tabs"]',
    title: "編集する内容を選ぶ",
    description: "表示する情報、状態ごとのメッセージ、レイアウトを切り替えて編集できます。",
  },
  {
    selector: '[data-tour="editor-main-display"]',
    title: "基本の表示を選ぶ",
    description: "状態、残り時間、メッセージから、視聴者へ見せるものを選びます。",
  },
  {
    selector: '[data-tour="editor-custom-items"]',
    title: "必要なら項目を追加する",
    description: "筋トレや読書など、学習時間以外の記録も表示できます。",
  },
];
