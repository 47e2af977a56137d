import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke, isHost } from '../host-bridge';
import { errorMessage } from '../lib/error-message';

export interface PrinterDetection {
  printers: string[];
  /** True while a detection started by the refresh button runs. */
  detecting: boolean;
  error: string | null;
  refresh: () => void;
}

// Translated at render time, so a language change also changes the line.
const BROWSER_MODE = Symbol('browser-mode');


/**
 * Asks the host for its CUPS queues once whenever printing is (or becomes)
 * on, and again on refresh. A result that arrives after printing was
 * switched off, or the screen was left, is dropped.
 */
export function usePrinterDetection(printEnabled: boolean): PrinterDetection {
  const { t } = useTranslation();
  const [printers, setPrinters] = useState<string[]>([]);
  const [detecting, setDetecting] = useState(false);
  const [error, setError] = useState<string | typeof BROWSER_MODE | null>(null);
  const generation = useRef(0);

  const detect = useCallback(
    async (manual: boolean) => {
      const ticket = ++generation.current;
      if (manual) {
        setError(null);
        setDetecting(true);
      }
      let found: string[] = [];
      let failure: string | typeof BROWSER_MODE | null = null;
      if (!isHost()) {
        failure = BROWSER_MODE;
      } else {
        try {
          found = await invoke<string[]>('list_printers');
        } catch (e) {
          failure = errorMessage(e);
        }
      }
      if (ticket !== generation.current) return;
      setPrinters(found);
      setError(failure);
      if (manual) setDetecting(false);
    },
    [],
  );

  useEffect(() => {
    if (!printEnabled) return;
    void detect(false);
    return () => {
      generation.current += 1;
      setDetecting(false);
    };
  }, [printEnabled, detect]);

  const refresh = useCallback(() => void detect(true), [detect]);
  const shownError =
    error === BROWSER_MODE
      ? t('setup.printerBrowserMode', 'Mode navigateur — détection impossible. Saisissez le nom manuellement.')
      : error;
  return { printers, detecting, error: shownError, refresh };
}
