import { Activity, ChevronDown, ChevronRight } from 'lucide-react';
import { lazy, Suspense, useState } from 'react';
import { useTranslation } from 'react-i18next';

// Loaded on first open: a supervisor's page, not the counter's.
const StatusPanel = lazy(() => import('./status-panel').then((m) => ({ default: m.StatusPanel })));

/** The kiosk's status for supervisors, inside the settings and so behind their PIN. */
export function StatusSection() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <section aria-labelledby="kiosk-status-title" className="flex flex-col gap-4 border-t border-slate-200 pt-5 dark:border-slate-700">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex min-h-12 items-center gap-3 rounded-xl text-left text-xl font-semibold text-slate-900 hover:bg-slate-50 dark:text-slate-100 dark:hover:bg-slate-800"
      >
        {open ? <ChevronDown aria-hidden className="size-6" /> : <ChevronRight aria-hidden className="size-6" />}
        <Activity aria-hidden className="size-6 text-primary-600 dark:text-primary-400" />
        <span id="kiosk-status-title">{t('status.title')}</span>
      </button>
      {open && (
        <Suspense fallback={<p className="text-base text-slate-600 dark:text-slate-300">{t('status.loading')}</p>}>
          <StatusPanel />
        </Suspense>
      )}
    </section>
  );
}
