import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { keepReplaying, LOWEST_RATE, ReplayPace, START_RATE, SYNC_INTERVAL_MS, UNPACED_RATE } from './replay-pacing';

// Gaps drawn at the middle of their range: the rate alone decides them.
const middle = () => 0.5;
const gapAt = (rate: number) => 1000 / rate;

describe('ReplayPace', () => {
  it('replays at once until a comeback, then starts slowly and speeds up with every write taken', () => {
    const pace = new ReplayPace(middle);
    expect(pace.gapMs()).toBe(0);
    pace.comeBack(0);
    expect(pace.gapMs()).toBeCloseTo(gapAt(START_RATE));
    pace.delivered(2500);
    expect(pace.gapMs()).toBeCloseTo(gapAt(START_RATE * 1.1));
    // Growing by a tenth per write, it leaves pacing within a few dozen writes.
    let writes = 1;
    while (pace.isPaced) {
      pace.delivered(2500 + writes * 100);
      writes += 1;
    }
    expect(writes).toBe(Math.ceil(Math.log(UNPACED_RATE / START_RATE) / Math.log(1.1)));
    expect(pace.gapMs()).toBe(0);
  });

  it('halves its rate at each request to slow down, down to one write in 10 s, then grows by the second', () => {
    const pace = new ReplayPace(middle);
    pace.slowDown(0);
    expect(pace.gapMs()).toBeCloseTo(gapAt(START_RATE));
    for (let i = 0; i < 5; i += 1) pace.slowDown(0);
    expect(pace.gapMs()).toBeCloseTo(gapAt(LOWEST_RATE));
    pace.delivered(10_000);
    expect(pace.gapMs()).toBeCloseTo(gapAt(LOWEST_RATE + 0.04 * 10));
  });

  it('draws each gap within 30 % of its mean, and forgets the pace once the queue is empty', () => {
    const draws = [0, 1];
    const pace = new ReplayPace(() => draws.shift() ?? 0.5);
    pace.comeBack(0);
    expect(pace.gapMs()).toBeCloseTo(0.7 * gapAt(START_RATE));
    expect(pace.gapMs()).toBeCloseTo(1.3 * gapAt(START_RATE));
    pace.drained();
    expect(pace.isPaced).toBe(false);
  });
});

describe('keepReplaying', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('runs once the hold ends, every 5 s, and again as soon as a hold left by a run ends', async () => {
    let heldUntil = 3000;
    const runs: number[] = [];
    const sync = vi.fn(async () => {
      runs.push(Date.now());
      // The second run is told to slow down for 1.5 s.
      if (runs.length === 2) heldUntil = Date.now() + 1500;
    });
    vi.setSystemTime(0);
    const stop = keepReplaying(() => Math.max(0, heldUntil - Date.now()), sync);
    await vi.advanceTimersByTimeAsync(2999);
    expect(runs).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(runs).toEqual([3000]);
    await vi.advanceTimersByTimeAsync(SYNC_INTERVAL_MS - 3000);
    expect(runs).toEqual([3000, 5000]);
    await vi.advanceTimersByTimeAsync(1500);
    expect(runs).toEqual([3000, 5000, 6500]);
    stop();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(runs).toHaveLength(3);
  });
});
