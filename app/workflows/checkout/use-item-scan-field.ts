import type { Dispatch, KeyboardEvent, SetStateAction } from 'react';
import { useScanField } from '../../scanner/use-scan-field';

/**
 * The key-down handler of an item search field that also takes scans: a
 * burst leaves the field as it was before and goes to `scan`, which resolves
 * to whether it named something; a code that names nothing goes back into
 * the field and is searched as if typed.
 */
export function useItemScanField(
  setText: Dispatch<SetStateAction<string>>,
  scan: ((code: string) => Promise<boolean>) | undefined,
): (event: KeyboardEvent<HTMLInputElement>) => boolean {
  return useScanField(({ code, before, typed }) => {
    if (!scan) return false;
    setText(before);
    // Unless the person has typed on since.
    const putBack = () => setText((current) => (current === before ? typed : current));
    scan(code).then((taken) => {
      if (!taken) putBack();
    }, putBack);
    return true;
  });
}
