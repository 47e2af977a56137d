import { KeyBurst } from './key-burst';

export interface ScannerConfig {
  timeoutMs: number;
  enabled: boolean;
}

export type ScanHandler = (code: string) => void;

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

function consume(event: KeyboardEvent): void {
  event.preventDefault();
  event.stopPropagation();
}

/** Turns the key bursts of a keyboard-wedge scanner into whole codes. */
export class KeyboardWedgeAdapter {
  private config: ScannerConfig;
  private callback: ScanHandler | null = null;
  private readonly burst: KeyBurst;
  private isListening = false;
  private boundHandler: ((event: KeyboardEvent) => void) | null = null;

  constructor(config: ScannerConfig) {
    this.config = { ...config };
    this.burst = new KeyBurst(config.timeoutMs);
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
    this.burst.reset();
  }

  configure(partial: Partial<ScannerConfig>): void {
    this.config = { ...this.config, ...partial };
    this.burst.setTimeoutMs(this.config.timeoutMs);
  }

  getConfig(): ScannerConfig {
    return { ...this.config };
  }

  handleKeyPress(event: KeyboardEvent): void {
    if (!this.config.enabled) return;
    if (isTextEntryTarget(event.target)) {
      this.burst.reset();
      return;
    }
    const step = this.burst.feed(event, Date.now());
    if (step.kind === 'code') {
      consume(event);
      this.callback?.(step.code);
    } else if (step.kind === 'char' && step.fast) {
      // Kept away from the page, so a scan does not trigger its own key handling.
      consume(event);
    }
  }
}
