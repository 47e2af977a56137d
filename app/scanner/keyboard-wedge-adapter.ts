export interface ScannerConfig {
  timeoutMs: number;
  enabled: boolean;
}

export type ScanHandler = (code: string) => void;

// Characters closer together than this are the scanner typing, not a person,
// so they are kept away from the page.
const CONSUME_GAP_MS = 50;

const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta']);

// Input types that do not take typed text: a scan while one of these has the
// focus is still a scan.
const NON_TEXT_INPUT_TYPES = new Set([
  'button',
  'checkbox',
  'color',
  'file',
  'hidden',
  'image',
  'radio',
  'range',
  'reset',
  'submit',
]);

function isTextEntryTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return !NON_TEXT_INPUT_TYPES.has(target.type);
  return target.isContentEditable;
}

/** Turns the key bursts of a keyboard-wedge scanner into whole codes. */
export class KeyboardWedgeAdapter {
  private config: ScannerConfig;
  private callback: ScanHandler | null = null;
  private buffer = '';
  private lastKeypressTime = 0;
  private isListening = false;
  private boundHandler: ((event: KeyboardEvent) => void) | null = null;

  constructor(config: ScannerConfig) {
    this.config = { ...config };
  }

  onScan(handler: ScanHandler): void {
    this.callback = handler;
  }

  start(): void {
    if (this.isListening) return;
    this.boundHandler = (event) => this.handleKeyPress(event);
    // Capture phase: a consumed key must not reach the page's own handlers.
    window.addEventListener('keydown', this.boundHandler, true);
    this.isListening = true;
  }

  stop(): void {
    if (!this.isListening) return;
    if (this.boundHandler) window.removeEventListener('keydown', this.boundHandler, true);
    this.boundHandler = null;
    this.isListening = false;
    this.buffer = '';
  }

  configure(partial: Partial<ScannerConfig>): void {
    this.config = { ...this.config, ...partial };
  }

  getConfig(): ScannerConfig {
    return { ...this.config };
  }

  handleKeyPress(event: KeyboardEvent): void {
    if (!this.config.enabled) return;
    if (isTextEntryTarget(event.target)) {
      this.buffer = '';
      return;
    }

    const now = Date.now();
    const gap = now - this.lastKeypressTime;
    if (gap > this.config.timeoutMs && this.buffer !== '') this.buffer = '';

    if (event.key === 'Enter') {
      if (this.buffer !== '') {
        event.preventDefault();
        event.stopPropagation();
        const code = this.buffer;
        this.buffer = '';
        this.callback?.(code);
      }
      return;
    }

    // A scanner types plain characters; a chord is a person's shortcut.
    if (MODIFIER_KEYS.has(event.key) || event.ctrlKey || event.altKey || event.metaKey) return;

    if (event.key.length === 1) {
      if (gap < CONSUME_GAP_MS) {
        event.preventDefault();
        event.stopPropagation();
      }
      this.buffer += event.key;
      this.lastKeypressTime = now;
    }
  }
}
