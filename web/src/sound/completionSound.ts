// Completion signals synthesised with Web Audio: no audio files ship with the page.

/** The page's one audio context, created on first need and kept for the page's life. */
export let completionAudioContext: AudioContext | undefined;

type AudioContextClass = new () => AudioContext;

function audioContextClass(): AudioContextClass | undefined {
  const scope = globalThis as {
    AudioContext?: AudioContextClass;
    webkitAudioContext?: AudioContextClass;
  };
  return scope.AudioContext ?? scope.webkitAudioContext;
}

/** Creates the context if needed and asks a suspended one to resume, without waiting. */
export function ensureAudioContext(): void {
  try {
    if (!completionAudioContext) {
      const Context = audioContextClass();
      if (!Context) return;
      completionAudioContext = new Context();
    }
    if (completionAudioContext.state === "suspended") {
      completionAudioContext.resume().catch(() => {});
    }
  } catch {
    // No audio then: the timer works the same without its sound.
  }
}

/** Schedules one note: an oscillator through a short attack and an exponential decay. */
export function playTone(
  context: BaseAudioContext,
  start: number,
  frequency: number,
  length: number,
  peak: number,
  type: OscillatorType = "sine",
): void {
  const oscillator = context.createOscillator();
  oscillator.type = type;
  oscillator.frequency.setValueAtTime(frequency, start);
  const gain = context.createGain();
  gain.gain.setValueAtTime(0.0001, start);
  gain.gain.exponentialRampToValueAtTime(peak, start + 0.012);
  gain.gain.exponentialRampToValueAtTime(0.0001, start + length);
  oscillator.connect(gain);
  gain.connect(context.destination);
  oscillator.start(start);
  oscillator.stop(start + length + 0.03);
}

const B5 = 987.77;
const D6 = 1174.66;
const C6 = 1046.5;
const E6 = 1318.51;
const G6 = 1567.98;

/** Rises B5-E6-G6 after study, falls E6-B5 after a break. */
export function playChime(context: BaseAudioContext, start: number, endedPhase: string): void {
  const notes = endedPhase === "study" ? [B5, E6, G6] : [E6, B5];
  notes.forEach((frequency, index) => {
    const at = start + 0.14 * index;
    playTone(context, at, frequency, 0.28, 0.04, "triangle");
    playTone(context, at, frequency * 2, 0.18, 0.006, "sine");
  });
}

/** Two strikes of a bell with inharmonic partials: D6 after study, B5 after a break. */
export function playBell(context: BaseAudioContext, start: number, endedPhase: string): void {
  const frequency = endedPhase === "study" ? D6 : B5;
  for (const offset of [0, 0.32]) {
    const at = start + offset;
    playTone(context, at, frequency, 0.46, 0.04, "triangle");
    playTone(context, at, frequency * 2.68, 0.3, 0.012, "sine");
    playTone(context, at, frequency * 4.12, 0.2, 0.004, "sine");
  }
}

/** Four square beeps: C6 after study, E6 after a break. */
export function playBeep(context: BaseAudioContext, start: number, endedPhase: string): void {
  const frequency = endedPhase === "study" ? C6 : E6;
  for (const offset of [0, 0.2, 0.4, 0.6]) {
    playTone(context, start + offset, frequency, 0.115, 0.032, "square");
  }
}

/** Schedules the notes of one sound kind at `start`; kinds other than bell and beep chime. */
export function scheduleCompletionSound(
  context: BaseAudioContext,
  start: number,
  endedPhase: string,
  sound?: string,
): void {
  if (sound === "bell") playBell(context, start, endedPhase);
  else if (sound === "beep") playBeep(context, start, endedPhase);
  else playChime(context, start, endedPhase);
}

async function playNow(endedPhase: string, sound?: string): Promise<void> {
  ensureAudioContext();
  const context = completionAudioContext;
  if (!context) return;
  if (context.state === "suspended") await context.resume();
  scheduleCompletionSound(context, context.currentTime + 0.03, endedPhase, sound);
}

/** Plays the sound of the phase that ended; failures only mean silence. */
export function playCompletionSound(endedPhase: string, sound?: string): void {
  playNow(endedPhase, sound).catch(() => {});
}
