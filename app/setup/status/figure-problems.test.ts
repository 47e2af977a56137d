import { describe, expect, it } from 'vitest';
import type { HostStatus } from '../../host-bridge';
import type { QueueFigures } from '../../service/offline/offline-queue';
import { figureProblems } from './figure-problems';
import { formatAge, formatBytes } from './format-figures';

const NOW = 1_700_000_000_000;
const queue: QueueFigures = { waiting: 0, oldestWaitingAt: null, conflicts: 0, failed: 0, dropped: 0, delivered: 0, deliveredToday: 0 };
const host = {
  disk: { freeBytes: 50, sizeBytes: 1000 },
  printer: { name: 'Labels', state: 'idle', reason: null },
} as HostStatus;

describe('figureProblems', () => {
  it.each([
    ['nothing wrong', {}, {}, {}],
    ['a write waiting 15 min is not old yet', { oldestWaitingAt: NOW - 15 * 60_000 }, {}, {}],
    ['one waiting longer is', { oldestWaitingAt: NOW - 15 * 60_000 - 1 }, {}, { oldQueue: true }],
    ['a conflict', { conflicts: 1 }, {}, { conflict: true }],
    ['under 5 % of the disk free', {}, { disk: { freeBytes: 49, sizeBytes: 1000 } }, { diskLow: true }],
    ['a stopped printer', {}, { printer: { name: 'Labels', state: 'stopped', reason: 'jam' } }, { printerStopped: true }],
  ] as const)('%s', (_case, queuePatch, hostPatch, expected) => {
    const problems = figureProblems({ queue: { ...queue, ...queuePatch }, host: { ...host, ...hostPatch } as HostStatus }, NOW);
    expect(problems).toEqual({ oldQueue: false, conflict: false, diskLow: false, printerStopped: false, ...expected });
  });
});

describe('figures in the kiosk language', () => {
  it.each([
    [20_000, 'fr-CH', 'il y a 20 secondes'],
    [3 * 60_000, 'fr-CH', 'il y a 3 minutes'],
    [3 * 60_000, 'en-US', '3 minutes ago'],
    [26 * 3600_000, 'fr-CH', 'hier'],
  ])('an age of %i ms in %s reads %s', (ago, locale, text) => {
    expect(formatAge(NOW - ago, NOW, locale)).toBe(text);
  });

  it('gives sizes in decimal units', () => {
    expect(formatBytes(5096, 'en-US')).toBe('5.1 kB');
    expect(formatBytes(999, 'en-US')).toBe('999 byte');
  });
});
