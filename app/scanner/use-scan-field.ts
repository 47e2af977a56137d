import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useAppStore } from '../config/app-store';
import { useSettingsStore } from '../config/settings-store';
import { KeyBurst } from './key-burst';

/** A scanner's burst typed into a text field. */
export type FieldBurst = {
  code: string;
  /** The field's text before the burst began. */
  before: string;
  /** The field's text at the burst's Enter, the code included. */
  typed: string;
};

// A person's last quick keys and Enter can fall inside the scanner's gap; a
// label or inventory code is longer than that.
export const MIN_FIELD_CODE_LENGTH = 4;

/**
 * Tells a scanner typing into a text field from a person, by the scanner's
 * own timing rule. Returns the field's key-down handler: each burst goes to
 * `onBurst`, which answers true when it takes it; the handler then answers
 * true too, and the burst's Enter has no other effect. Whatever a person
 * types stays the field's.
 */
export function useScanField(onBurst: (burst: FieldBurst) => boolean): (event: KeyboardEvent<HTMLInputElement>) => boolean {
  const scannerEnabled = useAppStore((s) => s.scannerEnabled);
  const timeoutMs = useSettingsStore((s) => s.scannerTimeout);
  const [burst] = useState(() => new KeyBurst(timeoutMs));
  const before = useRef('');
  const latest = useRef({ onBurst, scannerEnabled });
  useEffect(() => {
    latest.current = { onBurst, scannerEnabled };
  });
  useEffect(() => burst.setTimeoutMs(timeoutMs), [burst, timeoutMs]);

  return useCallback(
    (event: KeyboardEvent<HTMLInputElement>) => {
      if (!latest.current.scannerEnabled) return false;
      const field = event.currentTarget;
      const step = burst.feed(event, Date.now());
      // Key-down comes before the character reaches the field.
      if (step.kind === 'char' && step.started) before.current = field.value;
      if (step.kind !== 'code' || step.code.length < MIN_FIELD_CODE_LENGTH) return false;
      if (!latest.current.onBurst({ code: step.code, before: before.current, typed: field.value })) return false;
      event.preventDefault();
      return true;
    },
    [burst],
  );
}
