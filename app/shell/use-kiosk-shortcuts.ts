import { useEffect, useRef } from 'react';
import { useAppStore } from '../config/app-store';

export function isApplePlatform(nav: Pick<Navigator, 'platform' | 'userAgent'> = navigator): boolean {
  return /mac|iphone|ipad/i.test(`${nav.platform} ${nav.userAgent}`);
}

/**
 * Mod+Shift+K enters kiosk mode; Mod+Shift+Q, or Escape in kiosk mode, asks
 * to leave it (the caller decides whether a PIN is needed).
 */
export function useKioskShortcuts(onExitRequest: () => void): void {
  const exitRef = useRef(onExitRequest);
  useEffect(() => {
    exitRef.current = onExitRequest;
  });

  useEffect(() => {
    const apple = isApplePlatform();
    const onKeyDown = (event: KeyboardEvent) => {
      const key = event.key.toLowerCase();
      const mod = apple ? event.metaKey : event.ctrlKey;
      if (mod && event.shiftKey && key === 'k') {
        event.preventDefault();
        useAppStore.getState().setKioskMode(true);
        return;
      }
      // An Escape already taken by an open dialog only closes that dialog.
      const escapeInKiosk = key === 'escape' && !event.defaultPrevented && useAppStore.getState().isKioskMode;
      if ((mod && event.shiftKey && key === 'q') || escapeInKiosk) {
        event.preventDefault();
        exitRef.current();
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}
