import { useCallback, useState, useSyncExternalStore } from 'react';

export const WIDE_WINDOW_QUERY = '(min-width: 1280px)';

function media(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(WIDE_WINDOW_QUERY) : null;
}

/** Whether the window is wide enough for the side panel (without media queries: yes). */
export function useWideWindow(): boolean {
  // One query list for the screen's life: a new one on every render parsed
  // the query again on the scan path.
  const [list] = useState(media);
  const subscribe = useCallback(
    (onChange: () => void) => {
      list?.addEventListener('change', onChange);
      return () => list?.removeEventListener('change', onChange);
    },
    [list],
  );
  return useSyncExternalStore(subscribe, () => list?.matches ?? true);
}
