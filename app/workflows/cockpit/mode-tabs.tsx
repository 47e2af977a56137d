import { useTranslation } from 'react-i18next';
import { useAfterNextPaint } from '../../ui/use-after-next-paint';
import type { CockpitMode, ModeInfo } from './cockpit-modes';

export interface ModeTabsProps {
  modes: readonly ModeInfo[];
  mode: CockpitMode;
  onSelect: (mode: CockpitMode) => void;
  /** Basket lines on the rental tab, loaded rentals on the return tab. */
  counts: { rental: number; return: number };
}

function tabCount(mode: CockpitMode, counts: ModeTabsProps['counts']): number {
  if (mode === 'rental') return counts.rental;
  if (mode === 'return') return counts.return;
  return 0;
}

export function ModeTabs({ modes, mode, onSelect, counts }: ModeTabsProps) {
  const { t } = useTranslation();
  // The counts follow after the frame of the basket or return list they count.
  const shownCounts = { rental: useAfterNextPaint(counts.rental), return: useAfterNextPaint(counts.return) };
  return (
    <div role="tablist" aria-label={t('cockpit.modesLabel')} className="flex flex-wrap gap-2">
      {modes.map((info) => {
        const selected = info.mode === mode;
        const count = tabCount(info.mode, shownCounts);
        return (
          <button
            key={info.mode}
            type="button"
            role="tab"
            aria-selected={selected}
            data-mode={info.mode}
            onClick={() => onSelect(info.mode)}
            className={`relative flex h-11 items-center rounded-xl border-2 px-4 text-base font-semibold ${
              selected ? `${info.active} border-transparent` : `${info.idle} bg-white text-slate-800 dark:bg-slate-900 dark:text-slate-100`
            }`}
          >
            {t(info.labelKey)}
            {count > 0 && (
              // Over the tab's corner, outside its layout: a count that comes
              // or goes repaints the badge alone, not the screen below.
              <span className="absolute -top-2 -right-2 min-w-6 rounded-full bg-slate-800 px-1.5 text-center text-sm leading-6 text-white ring-2 ring-white dark:bg-slate-200 dark:text-slate-900 dark:ring-slate-900">
                {count}
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}
