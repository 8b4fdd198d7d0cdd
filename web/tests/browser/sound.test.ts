import { resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "./support/chromium";

// The page's sound module is bundled as is and handed an OfflineAudioContext, so the very
// scheduling code that plays in the control window is rendered and measured here.

const sampleRate = 48_000;
const t0 = 0.05;

interface Note {
  start: number;
  frequency: number;
  length: number;
  peak: number;
  type: "sine" | "triangle" | "square";
}

function withPartials(start: number, f: number, main: Omit<Note, "start" | "frequency">) {
  return { start, frequency: f, ...main };
}

function chime(frequencies: number[]): Note[] {
  return frequencies.flatMap((f, k) => [
    withPartials(t0 + 0.14 * k, f, { length: 0.28, peak: 0.04, type: "triangle" }),
    withPartials(t0 + 0.14 * k, 2 * f, { length: 0.18, peak: 0.006, type: "sine" }),
  ]);
}

function bell(f: number): Note[] {
  return [0, 0.32].flatMap((at) => [
    withPartials(t0 + at, f, { length: 0.46, peak: 0.04, type: "triangle" }),
    withPartials(t0 + at, 2.68 * f, { length: 0.3, peak: 0.012, type: "sine" }),
    withPartials(t0 + at, 4.12 * f, { length: 0.2, peak: 0.004, type: "sine" }),
  ]);
}

function beep(f: number): Note[] {
  return [0, 0.2, 0.4, 0.6].map((at) =>
    withPartials(t0 + at, f, { length: 0.115, peak: 0.032, type: "square" }),
  );
}

const sounds: Array<{ kind: string; phase: string; notes: Note[]; length: number }> = [
  { kind: "chime", phase: "study", notes: chime([987.77, 1318.51, 1567.98]), length: 0.59 },
  { kind: "chime", phase: "break", notes: chime([1318.51, 987.77]), length: 0.45 },
  { kind: "bell", phase: "study", notes: bell(1174.66), length: 0.81 },
  { kind: "bell", phase: "break", notes: bell(987.77), length: 0.81 },
  { kind: "beep", phase: "study", notes: beep(1046.5), length: 0.745 },
  { kind: "beep", phase: "break", notes: beep(1318.51), length: 0.745 },
  // Unknown kinds chime; any ended phase but "study" gives the break form.
  { kind: "gong", phase: "idle", notes: chime([1318.51, 987.77]), length: 0.45 },
];

/** Amplitude of the component at `frequency` in [from, to) seconds (Hann window). */
function amplitudeAt(samples: Float32Array, frequency: number, from: number, to: number): number {
  const first = Math.round(from * sampleRate);
  const count = Math.round((to - from) * sampleRate);
  let re = 0;
  let im = 0;
  let weight = 0;
  for (let i = 0; i < count; i++) {
    const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (count - 1));
    const x = samples[first + i] * w;
    const phase = (2 * Math.PI * frequency * (first + i)) / sampleRate;
    re += x * Math.cos(phase);
    im -= x * Math.sin(phase);
    weight += w;
  }
  return (2 * Math.hypot(re, im)) / weight;
}

/** The frequency near `around` (±40 Hz) where the spectrum of the window peaks. */
function peakFrequency(samples: Float32Array, around: number, from: number, to: number): number {
  let best = around;
  let bestAmplitude = -1;
  for (let f = around - 40; f <= around + 40; f += 0.5) {
    const amplitude = amplitudeAt(samples, f, from, to);
    if (amplitude > bestAmplitude) [best, bestAmplitude] = [f, amplitude];
  }
  return best;
}

// Share of the fundamental that a band-limited wave of each type carries, and its third harmonic.
const fundamentalShare = { sine: 1, triangle: 8 / Math.PI ** 2, square: 4 / Math.PI };
const thirdHarmonicRatio = { sine: 0, triangle: 1 / 9, square: 1 / 3 };

let browser: Browser;
let page: Page;

beforeAll(async () => {
  const bundled = await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      lib: {
        entry: resolve(import.meta.dirname, "../../src/sound/completionSound.ts"),
        formats: ["iife"],
        name: "completionSound",
        fileName: "completionSound",
      },
    },
  });
  const output = (Array.isArray(bundled) ? bundled[0] : bundled) as {
    output: Array<{ code?: string }>;
  };
  const code = output.output[0].code;
  if (!code) throw new Error("bundling the sound module gave no script");
  browser = await launchChromium();
  page = await browser.newPage();
  await page.setContent("<button id=press>press</button>");
  await page.addScriptTag({ content: code });
});

afterAll(async () => {
  await browser?.close();
});

async function render(kind: string, phase: string): Promise<Float32Array> {
  const samples = await page.evaluate(
    async ({ kind, phase, t0, sampleRate }) => {
      const context = new OfflineAudioContext(1, Math.ceil(sampleRate * (t0 + 1)), sampleRate);
      // eslint-disable-next-line @typescript-eslint/no-explicit-any
      (window as any).completionSound.scheduleCompletionSound(context, t0, phase, kind);
      const rendered = await context.startRendering();
      return Array.from(rendered.getChannelData(0));
    },
    { kind, phase, t0, sampleRate },
  );
  return Float32Array.from(samples);
}

describe.each(sounds)("$kind after $phase", ({ kind, phase, notes, length }) => {
  let samples: Float32Array;
  beforeAll(async () => {
    samples = await render(kind, phase);
  });

  it("starts at its start time and lasts until the last oscillator stops", () => {
    const nonZero = samples.findIndex((x) => x !== 0);
    let last = samples.length - 1;
    while (last > 0 && samples[last] === 0) last--;
    expect(nonZero / sampleRate, "first sound").toBeCloseTo(t0, 3);
    expect(Math.abs(last / sampleRate - (t0 + length)), "end of the last note").toBeLessThan(0.002);
  });

  it("plays each note at its pitch", () => {
    for (const note of notes) {
      const from = note.start + 0.015;
      const to = note.start + Math.min(note.length, 0.1);
      const found = peakFrequency(samples, note.frequency, from, to);
      expect(
        Math.abs(found - note.frequency),
        `${note.frequency} Hz at ${note.start} s`,
      ).toBeLessThan(3);
    }
  });

  it("starts each note on time with its peak", () => {
    for (const note of notes) {
      const label = `${note.type} ${note.frequency} Hz at ${note.start} s`;
      const before = amplitudeAt(samples, note.frequency, note.start - 0.02, note.start - 0.002);
      const after = amplitudeAt(samples, note.frequency, note.start + 0.01, note.start + 0.028);
      const expected = note.peak * fundamentalShare[note.type];
      expect(after / expected, `${label}: level right after the attack`).toBeGreaterThan(0.5);
      expect(after / expected, `${label}: level right after the attack`).toBeLessThan(1.3);
      expect(before / after, `${label}: silence before the note`).toBeLessThan(0.15);
    }
  });

  it("uses the oscillator type of its main notes", () => {
    const main = notes.filter((note) => note.type !== "sine");
    for (const note of main) {
      const from = note.start + 0.013;
      const to = note.start + Math.min(note.length, 0.1);
      const ratio =
        amplitudeAt(samples, 3 * note.frequency, from, to) /
        amplitudeAt(samples, note.frequency, from, to);
      expect(ratio / thirdHarmonicRatio[note.type], `${note.type} at ${note.start} s`).toBeCloseTo(
        1,
        0,
      );
    }
  });
});

describe("the page's audio context", () => {
  it("is created once, on a press, and sounds start 30 ms after the context's clock", async () => {
    const result = await page.evaluate(() => {
      // eslint-disable-next-line @typescript-eslint/no-explicit-any
      const sound = (window as any).completionSound;
      const before = sound.completionAudioContext === undefined;
      document.getElementById("press")!.onclick = () => sound.ensureAudioContext();
      return before;
    });
    expect(result, "no context before the first press").toBe(true);
    await page.click("#press");
    await page.click("#press");
    const scheduled = await page.evaluate(async () => {
      // eslint-disable-next-line @typescript-eslint/no-explicit-any
      const sound = (window as any).completionSound;
      const context: AudioContext = sound.completionAudioContext;
      const notes: Array<{ frequency: number; start: number }> = [];
      // The real clock moves on the audio thread; a fixed reading makes the offset exact.
      const clock = context.currentTime + 1;
      Object.defineProperty(context, "currentTime", { get: () => clock });
      const create = context.createOscillator.bind(context);
      context.createOscillator = () => {
        const oscillator = create();
        const note = { frequency: 0, start: 0 };
        const setFrequency = oscillator.frequency.setValueAtTime.bind(oscillator.frequency);
        oscillator.frequency.setValueAtTime = (value: number, time: number) => {
          note.frequency = value;
          return setFrequency(value, time);
        };
        const start = oscillator.start.bind(oscillator);
        oscillator.start = (time?: number) => {
          note.start = time ?? 0;
          start(time);
        };
        notes.push(note);
        return oscillator;
      };
      sound.playCompletionSound("break", "beep");
      for (let i = 0; i < 100 && notes.length === 0; i++)
        await new Promise((r) => setTimeout(r, 10));
      sound.ensureAudioContext();
      return { notes, clock, same: sound.completionAudioContext === context };
    });
    expect(scheduled.same, "one context for the page").toBe(true);
    expect(scheduled.notes.map((note) => note.frequency)).toEqual([
      1318.51, 1318.51, 1318.51, 1318.51,
    ]);
    const first = scheduled.notes[0];
    expect(first.start - scheduled.clock).toBeCloseTo(0.03, 6);
    expect(scheduled.notes.map((note) => note.start - first.start)).toEqual(
      [0, 0.2, 0.4, 0.6].map((offset) => expect.closeTo(offset, 6)),
    );
  });
});
