import { useEffect, useState } from 'react';
import { useSettingsStore } from '../config/settings-store';
import { invoke, isHost } from '../host-bridge';
import { errorMessage } from '../lib/error-message';

export type PrinterCheck =
  | { state: 'unchecked' }
  | { state: 'present' }
  | { state: 'missing' }
  | { state: 'failed'; error: string };

const UNCHECKED: PrinterCheck = { state: 'unchecked' };

/**
 * Asks the host once per opening whether the configured queue is among those
 * CUPS reports. Nothing waits for it; an answer that comes after the dialog
 * closed is dropped. Outside the host there is nothing to ask.
 */
export function usePrinterCheck(open: boolean, printerName: string): PrinterCheck {
  const [check, setCheck] = useState<PrinterCheck>(UNCHECKED);

  useEffect(() => {
    setCheck(UNCHECKED);
    if (!open || printerName === '' || !isHost()) return;
    let current = true;
    invoke<string[]>('list_printers').then(
      (queues) => current && setCheck({ state: Array.isArray(queues) && queues.includes(printerName) ? 'present' : 'missing' }),
      (error: unknown) => current && setCheck({ state: 'failed', error: errorMessage(error) }),
    );
    return () => {
      current = false;
    };
  }, [open, printerName]);

  return check;
}

/** The configured printer and label size, and whether the printer is there while a dialog is open. */
export function usePrintSettings(open: boolean) {
  const printerName = useSettingsStore((s) => s.printerName);
  const widthMm = useSettingsStore((s) => s.labelWidthMm);
  const heightMm = useSettingsStore((s) => s.labelHeightMm);
  const printerCheck = usePrinterCheck(open, printerName);
  return { printerName, widthMm, heightMm, direct: printerName !== '', printerCheck };
}
