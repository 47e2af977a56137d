import { useEffect } from 'react';
import { useAppStore } from '../config/app-store';
import { hostWindow, isHost } from '../host-bridge';

export async function syncWindowToKioskMode(kiosk: boolean): Promise<void> {
  if (isHost()) {
    try {
      await hostWindow.setDecorations(!kiosk);
      await hostWindow.setFullscreen(kiosk);
    } catch (error) {
      console.warn('[Kiosk] Failed to sync native fullscreen state:', error);
    }
    return;
  }
  // Plain browser: best effort; the page may lack the user activation the
  // fullscreen request needs.
  try {
    if (kiosk && !document.fullscreenElement) {
      await document.documentElement.requestFullscreen();
    } else if (!kiosk && document.fullscreenElement) {
      await document.exitFullscreen();
    }
  } catch {
    // ignored
  }
}

/** Brings the window in line with kiosk mode at first show and on each change. */
export function useKioskModeSync(): void {
  const kiosk = useAppStore((s) => s.isKioskMode);
  useEffect(() => {
    void syncWindowToKioskMode(kiosk);
  }, [kiosk]);
}
