// The scanner's timing rule, in one place: a code is the characters typed no
// more than `timeoutMs` apart, ended by an Enter within `timeoutMs` of the
// last one. The window's adapter and the text fields that take scans both
// read bursts through it.

/** Characters closer together than this are the scanner typing, not a person. */
export const CONSUME_GAP_MS = 50;

const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta']);

type KeyLike = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey'>;

export type BurstStep =
  /** Enter ended a code. */
  | { kind: 'code'; code: string }
  /** A character joined the code; `started`: it is the first one; `fast`: it came within CONSUME_GAP_MS. */
  | { kind: 'char'; started: boolean; fast: boolean }
  /** A key that takes no part in a code (modifiers, Tab, arrows, an Enter with nothing before it). */
  | { kind: 'ignored' };

export class KeyBurst {
  private buffer = '';
  private lastKeypressTime = 0;

  constructor(private timeoutMs: number) {}

  setTimeoutMs(timeoutMs: number): void {
    this.timeoutMs = timeoutMs;
  }

  reset(): void {
    this.buffer = '';
  }

  /** Takes one key-down at `now` (ms since the epoch). */
  feed(event: KeyLike, now: number): BurstStep {
    const gap = now - this.lastKeypressTime;
    if (gap > this.timeoutMs && this.buffer !== '') this.buffer = '';
    if (event.key === 'Enter') {
      if (this.buffer === '') return { kind: 'ignored' };
      const code = this.buffer;
      this.buffer = '';
      return { kind: 'code', code };
    }
    // A scanner types plain characters; a chord is a person's shortcut.
    if (MODIFIER_KEYS.has(event.key) || event.ctrlKey || event.altKey || event.metaKey) return { kind: 'ignored' };
    if (event.key.length !== 1) return { kind: 'ignored' };
    const started = this.buffer === '';
    this.buffer += event.key;
    this.lastKeypressTime = now;
    return { kind: 'char', started, fast: gap < CONSUME_GAP_MS };
  }
}
