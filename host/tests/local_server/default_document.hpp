#pragma once
// The default document as the host stores and serves it, written out by hand.
#include <string>

namespace quenlark::test {

inline const std::string default_document_text =
    R"({"session":{"dailySeconds":{},"dayKey":"","intervalCompleted":false,"lastCheckpointAt":0,)"
    R"("offstreamTodaySeconds":0,"pauseReason":null,"pausedRemainingSeconds":null,"phase":"idle",)"
    R"("phaseEndsAt":null,"phaseStartedAt":null,"sessionSeconds":0,"todaySeconds":0,)"
    R"("totalSeconds":0,"tracking":false},)"
    R"("settings":{"autoCycleEnabled":true,"autoPauseVoiceEnabled":false,"autoPauseVoiceSeconds":2,)"
    R"("background":"#000000","backgroundOpacity":0.62,"boardAppearanceDefaultVersion":2,)"
    R"("boardFont":"sans","breakDurationSeconds":600,"breakMinutes":10,"colorPreset":"dark",)"
    R"("completionSound":"chime","completionSoundEnabled":true,"defaultStreakVersion":2,)"
    R"("language":"ja","layout":"horizontal",)"
    R"("messages":{"break":"休憩中です。コメントを読んでいます。","idle":"まもなく学習を始めます。",)"
    R"("paused":"少し会話しています。学習タイマーは一時停止中です。",)"
    R"("study":"集中しています。コメントは休憩中に読みます。"},)"
    R"("metricKinds":{"metric4":"week","metric5":"month","metric6":"year","metric7":"total",)"
    R"("session":"session","streaks":"streaks","today":"today"},)"
    R"("note":"","secondaryTextColor":"#ffffff","secondaryTextDefaultVersion":2,)"
    R"("secondaryTextOpacity":0.78,"showMetricSeconds":false,"speechLanguage":"ja",)"
    R"("streaks":[{"count":0,"id":"workout","kind":"count","name":"筋トレ","unit":"回",)"
    R"("visible":true}],"studyDurationSeconds":1800,"studyMinutes":30,"textColor":"#ffffff",)"
    R"("textOpacity":1.0,"widgets":[{"id":"state","visible":true},{"id":"timer","visible":true},)"
    R"({"id":"message","visible":true},{"id":"offstream","visible":true},)"
    R"({"id":"note","visible":true},{"id":"session","visible":true},)"
    R"({"id":"today","visible":true},{"id":"streaks","visible":true},)"
    R"({"id":"metric4","visible":false},{"id":"metric5","visible":false},)"
    R"({"id":"metric6","visible":false},{"id":"metric7","visible":false}]},)"
    R"("updatedAt":0,"version":1})";

}  // namespace quenlark::test
