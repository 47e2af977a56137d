import { useSyncExternalStore } from 'react';

export const WIDE_WINDOW_QUERY = '(min-width: 1280px)';

function media(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(WIDE_WINDOW_QUERY) : null;
}

function subscribe(onChange: () => void): () => void {
  const list = media();
  list?.addEventListener('change', onChange);
  return () => list?.removeEventListener('change', onChange);
}

/** Whether the window is wide enough for the side panel (without media queries: yes). */
export function useWideWindow(): boolean {
  return useSyncExternalStore(subscribe, () => media()?.matches ?? true);
}
