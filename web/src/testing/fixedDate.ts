import { afterAll, beforeAll, vi } from "vitest";

/**
 * Holds the date at `time` for every test of the calling file. Day runs count up to the date on
 * the clock, so counts stay the same whatever day the tests run; timers stay real.
 */
export function holdDateAt(time: number): void {
  beforeAll(() => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(time);
  });
  afterAll(() => vi.useRealTimers());
}
