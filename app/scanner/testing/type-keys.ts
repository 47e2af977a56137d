import { fireEvent } from '@testing-library/react';
import { vi } from 'vitest';

/**
 * Types `text` and Enter into a text field as the window would deliver it:
 * each key's key-down, then (unless the key-down was consumed) the character
 * into the field, each `gapMs` after the previous key on a faked clock
 * (vi.useFakeTimers({ toFake: ['Date'] })). Answers whether the Enter
 * reached the field.
 */
export function typeKeys(field: HTMLInputElement, text: string, gapMs: number): boolean {
  for (const key of text) {
    vi.setSystemTime(Date.now() + gapMs);
    if (fireEvent.keyDown(field, { key })) fireEvent.change(field, { target: { value: `${field.value}${key}` } });
  }
  vi.setSystemTime(Date.now() + gapMs);
  return fireEvent.keyDown(field, { key: 'Enter' });
}
