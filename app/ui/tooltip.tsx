import type { ReactNode } from 'react';

const SIDE = {
  top: 'bottom-full mb-2',
  bottom: 'top-full mt-2',
} as const;

const ALIGN = {
  start: 'left-0',
  center: 'left-1/2 -translate-x-1/2',
  end: 'right-0',
} as const;

interface Props {
  label: string;
  side?: keyof typeof SIDE;
  align?: keyof typeof ALIGN;
  children: ReactNode;
}

/**
 * A short label shown while the pointer rests on its control or the keyboard
 * focuses it. Drawn by the page below the modal layer (z-40 under the
 * dialogs' z-50), so an opening dialog's backdrop covers it; a native title
 * tooltip is drawn by the window system above everything, backdrop included.
 * Decorative for assistive technology: the control carries its own name.
 */
export function Tooltip({ label, side = 'bottom', align = 'center', children }: Props) {
  return (
    <span className="group/tooltip relative inline-flex shrink-0">
      {children}
      <span
        aria-hidden
        data-tooltip
        className={`pointer-events-none invisible absolute z-40 rounded-lg bg-slate-900 px-2.5 py-1.5 text-sm font-medium whitespace-nowrap text-white shadow-lg group-hover/tooltip:visible group-has-[:focus-visible]/tooltip:visible dark:bg-slate-100 dark:text-slate-900 ${SIDE[side]} ${ALIGN[align]}`}
      >
        {label}
      </span>
    </span>
  );
}
