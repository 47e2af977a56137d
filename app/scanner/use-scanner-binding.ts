import { useCallback, useEffect, useRef } from 'react';
import { useAppStore } from '../config/app-store';
import { useSettingsStore } from '../config/settings-store';
import type { ScanHandler } from './keyboard-wedge-adapter';
import { scannerService } from './scanner-service';

export interface ScannerBinding {
  isListening: boolean;
  configure: (timeoutMs: number) => void;
}

/**
 * Delivers scanned codes to the calling screen while it is shown. The service
 * holds one handler, so the most recent binding receives the codes.
 */
export function useScannerBinding(handler: ScanHandler, enabled = true): ScannerBinding {
  const scannerEnabled = useAppStore((s) => s.scannerEnabled);
  const scannerTimeout = useSettingsStore((s) => s.scannerTimeout);
  const active = enabled && scannerEnabled;

  // The forwarding handler reads the latest screen handler, so a re-render
  // with a new closure needs no re-registration.
  const handlerRef = useRef(handler);
  useEffect(() => {
    handlerRef.current = handler;
  });

  useEffect(() => {
    if (!active) return;
    scannerService.configure({ timeoutMs: scannerTimeout, enabled: true });
    scannerService.onScan((code) => handlerRef.current(code));
    scannerService.start();
    return () => scannerService.stop();
  }, [active, scannerTimeout]);

  const configure = useCallback((timeoutMs: number) => {
    scannerService.configure({ timeoutMs });
  }, []);

  return { isListening: active, configure };
}
