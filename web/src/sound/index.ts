export {
  completionAudioContext,
  ensureAudioContext,
  playBeep,
  playBell,
  playChime,
  playCompletionSound,
  playTone,
  scheduleCompletionSound,
} from "./completionSound";
