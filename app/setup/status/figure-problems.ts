import type { KioskFigures } from '../../service/kiosk-figures';

// What a supervisor must see at a glance.
export const OLD_QUEUE_MS = 15 * 60_000;
export const LOW_DISK_SHARE = 0.05;

export type FigureProblems = { oldQueue: boolean; conflict: boolean; diskLow: boolean; printerStopped: boolean };

export function figureProblems({ queue, host }: Pick<KioskFigures, 'queue' | 'host'>, now: number): FigureProblems {
  return {
    oldQueue: queue.oldestWaitingAt !== null && now - queue.oldestWaitingAt > OLD_QUEUE_MS,
    conflict: queue.conflicts > 0,
    diskLow: host.disk !== null && host.disk.sizeBytes > 0 && host.disk.freeBytes / host.disk.sizeBytes < LOW_DISK_SHARE,
    printerStopped: host.printer.state === 'stopped',
  };
}
