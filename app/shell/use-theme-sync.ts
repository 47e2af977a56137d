import { useLayoutEffect } from 'react';
import { useSettingsStore } from '../config/settings-store';

const DARK_QUERY = '(prefers-color-scheme: dark)';

/** Applies the theme setting to the page; "system" keeps following the OS. */
export function useThemeSync(): void {
  const theme = useSettingsStore((s) => s.theme);
  useLayoutEffect(() => {
    const media = typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
    const apply = () => {
      const dark = theme === 'dark' || (theme === 'system' && media?.matches === true);
      document.documentElement.classList.toggle('dark', dark);
    };
    apply();
    if (theme !== 'system' || !media) return;
    media.addEventListener('change', apply);
    return () => media.removeEventListener('change', apply);
  }, [theme]);
}
