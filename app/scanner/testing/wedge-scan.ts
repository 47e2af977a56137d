import { act } from '@testing-library/react';

/** Keyboard-wedge bursts, each code then Enter, while no text field has the focus. */
export function wedgeScan(...codes: string[]) {
  (document.activeElement as HTMLElement | null)?.blur();
  act(() => {
    for (const code of codes) {
      for (const key of [...code, 'Enter']) {
        document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      }
    }
  });
}
