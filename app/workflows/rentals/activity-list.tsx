import { ArrowDownToLine, ArrowUpFromLine, PackagePlus, ScanLine, type LucideIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { dateLocale } from '../../i18n/i18n';
import { entryMark, useActivityStore, type ActivityType, type QueueMark } from './activity-store';

export const ACTIVITY_SHOWN = 15;

const ICONS: Record<ActivityType, { icon: LucideIcon; colour: string }> = {
  checkout: { icon: ArrowUpFromLine, colour: 'text-green-600' },
  return: { icon: ArrowDownToLine, colour: 'text-orange-500' },
  item_created: { icon: PackagePlus, colour: 'text-blue-600' },
  scan: { icon: ScanLine, colour: 'text-slate-400' },
};

const MARK_STYLE: Record<QueueMark, string> = {
  waiting: 'bg-amber-100 text-amber-900 dark:bg-amber-900/40 dark:text-amber-100',
  conflict: 'bg-red-100 text-red-800 dark:bg-red-900/40 dark:text-red-200',
  dropped: 'bg-slate-200 text-slate-700 dark:bg-slate-700 dark:text-slate-200',
};
const MARK_TEXT: Record<QueueMark, string> = { waiting: 'activity.waiting', conflict: 'activity.conflict', dropped: 'activity.dropped' };

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** "just now", minutes, hours, then the day and short month of the entry. */
export function activityAge(timestamp: number, now: number, t: Translate, language: string): string {
  const seconds = Math.floor((now - timestamp) / 1000);
  if (seconds < 60) return t('activity.justNow');
  if (seconds < 3600) return t('activity.minutesAgo', { count: Math.floor(seconds / 60) });
  if (seconds < 86_400) return t('activity.hoursAgo', { count: Math.floor(seconds / 3600) });
  return new Date(timestamp).toLocaleDateString(dateLocale(language), { day: 'numeric', month: 'short' });
}

/** The newest entries of the activity store, ages computed as the list is drawn. */
export function ActivityList() {
  const { t, i18n } = useTranslation();
  const entries = useActivityStore((state) => state.entries);
  if (entries.length === 0) return <p className="text-sm text-slate-600 dark:text-slate-300">{t('activity.noActivity')}</p>;
  const now = Date.now();
  return (
    <ul className="flex flex-col gap-2">
      {entries.slice(0, ACTIVITY_SHOWN).map((entry) => {
        const { icon: Icon, colour } = ICONS[entry.type] ?? ICONS.scan;
        const mark = entryMark(entry);
        return (
          <li key={entry.id} className="flex items-start gap-2 text-sm" data-queue-mark={mark ?? undefined}>
            <Icon aria-hidden className={`mt-0.5 size-4 shrink-0 ${colour}`} />
            <span className="flex min-w-0 flex-1 flex-col">
              <span className="font-medium text-slate-900 dark:text-slate-100">{entry.label}</span>
              {entry.detail ? <span className="truncate text-slate-600 dark:text-slate-400">{entry.detail}</span> : null}
              {mark ? <span className={`w-fit rounded-full px-2 text-xs font-semibold ${MARK_STYLE[mark]}`}>{t(MARK_TEXT[mark])}</span> : null}
            </span>
            <span className="shrink-0 text-xs text-slate-600 dark:text-slate-300">{activityAge(entry.timestamp, now, t, i18n.language)}</span>
          </li>
        );
      })}
    </ul>
  );
}
