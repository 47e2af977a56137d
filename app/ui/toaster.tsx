import { CircleAlert, CircleCheck, Info, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { toast, useToastStore, type Toast, type ToastKind } from './toast';
import { useAfterNextPaint } from './use-after-next-paint';

// Both palettes are written with the dark: variant, so the notices follow the
// page's resolved theme — under "system" that is the OS preference too, the
// same as the rest of the page.
const KIND_STYLE: Record<ToastKind, { icon: LucideIcon; box: string; iconColor: string }> = {
  success: {
    icon: CircleCheck,
    box: 'border-emerald-300 bg-emerald-50 text-emerald-950 dark:border-emerald-700 dark:bg-emerald-950 dark:text-emerald-50',
    iconColor: 'text-emerald-600 dark:text-emerald-400',
  },
  info: {
    icon: Info,
    box: 'border-sky-300 bg-sky-50 text-sky-950 dark:border-sky-700 dark:bg-sky-950 dark:text-sky-50',
    iconColor: 'text-sky-600 dark:text-sky-400',
  },
  warning: {
    icon: TriangleAlert,
    box: 'border-amber-300 bg-amber-50 text-amber-950 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-50',
    iconColor: 'text-amber-600 dark:text-amber-400',
  },
  error: {
    icon: CircleAlert,
    box: 'border-red-300 bg-red-50 text-red-950 dark:border-red-700 dark:bg-red-950 dark:text-red-50',
    iconColor: 'text-red-600 dark:text-red-400',
  },
};

function ToastItem({ item }: { item: Toast }) {
  const { t } = useTranslation();
  const style = KIND_STYLE[item.kind];
  const Icon = style.icon;
  return (
    // The live role sits inside the item: a list item that took another role
    // would leave the list with a child that is no list item.
    <li data-kind={item.kind} className="pointer-events-auto">
      <div
        role={item.kind === 'error' ? 'alert' : 'status'}
        className={`flex w-full items-start gap-3 rounded-xl border px-4 py-3 shadow-lg ${style.box}`}
      >
        <Icon aria-hidden className={`mt-0.5 size-6 shrink-0 ${style.iconColor}`} />
        <p className="min-w-0 flex-1 text-base leading-snug break-words whitespace-pre-line">{item.message}</p>
        {item.action && (
          <button
            type="button"
            onClick={() => {
              toast.dismiss(item.id);
              item.action?.onClick();
            }}
            className="-my-1 min-h-11 shrink-0 rounded-lg border border-current px-3 text-base font-semibold"
          >
            {item.action.label}
          </button>
        )}
        <button
          type="button"
          onClick={() => toast.dismiss(item.id)}
          aria-label={t('common.close')}
          // A finger's size, 44 x 44 px, reaching into the notice's padding.
          className="-my-2 -mr-2 grid size-11 shrink-0 place-items-center rounded-lg opacity-80 hover:opacity-100"
        >
          <X aria-hidden className="size-5" />
        </button>
      </div>
    </li>
  );
}

export function Toaster() {
  const toasts = useToastStore((s) => s.toasts);
  // A new notice enters after the frame of the change it reports; one closed goes at once.
  const newestShown = useAfterNextPaint(toasts.at(-1)?.id ?? 0);
  const shown = toasts.filter((item) => item.id <= newestShown);
  return (
    // Newest on top: the oldest, the next to go, is the bottom one, so its
    // leaving moves no other notice (one notice repainted, not the column).
    <ol
      aria-live="polite"
      className="pointer-events-none fixed top-4 right-4 z-[100] flex w-[min(26rem,calc(100vw-2rem))] flex-col-reverse gap-2"
    >
      {shown.map((item) => (
        <ToastItem key={item.id} item={item} />
      ))}
    </ol>
  );
}
