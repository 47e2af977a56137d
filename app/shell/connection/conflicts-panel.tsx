import { useQueryClient } from '@tanstack/react-query';
import { LoaderCircle, TriangleAlert } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { dateLocale } from '../../i18n/i18n';
import { offlineQueue, type ConflictChoice, type QueuedRequest } from '../../service/offline/offline-queue';
import { queryKeys } from '../../service/query-client';
import { summaryFromRequest, workLinesText, workTitle } from '../../service/work-summary';
import { DialogFrame } from '../../ui/dialog-frame';

// The description has no catalog entry: its French text shows in both languages.
const DESCRIPTION_DEFAULT = 'Résolvez les conflits détectés lors de l’opération.';

type Action = { label: string; destructive?: boolean; run: () => Promise<void> };

const BUTTON = 'inline-flex min-h-11 items-center gap-2 rounded-lg px-4 text-base font-medium disabled:opacity-50';
const PLAIN = `${BUTTON} border border-slate-300 bg-white text-slate-900 hover:bg-slate-50 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100`;
const DESTRUCTIVE = `${BUTTON} bg-red-600 text-white hover:bg-red-700`;

/**
 * A stored write as a volunteer knows it: what it was, for whom, which tools,
 * when; then the service's reason. The request itself is a detail.
 */
function RequestCard({ request, busy, disabled, actions }: { request: QueuedRequest; busy: boolean; disabled: boolean; actions: Action[] }) {
  const { t, i18n } = useTranslation();
  const when = new Date(request.timestamp).toLocaleString(dateLocale(i18n.language));
  const requestLine = `${request.method} ${request.url}`;
  const summary = request.summary ?? summaryFromRequest(request.url, request.data);
  const lines = summary ? workLinesText(summary.lines) : '';
  return (
    <li className="rounded-xl border border-slate-200 p-4 dark:border-slate-700">
      <p className="font-semibold text-slate-900 dark:text-slate-50">{summary ? workTitle(summary) : requestLine}</p>
      {lines !== '' && <p className="text-slate-800 dark:text-slate-200">{lines}</p>}
      <p className="text-sm text-slate-600 dark:text-slate-400">{t('conflicts.madeAt', { when })}</p>
      {request.conflictData?.conflictReason && (
        <p className="mt-1 text-amber-800 dark:text-amber-400">{request.conflictData.conflictReason}</p>
      )}
      {request.error && <p className="mt-1 text-red-700 dark:text-red-400">{request.error}</p>}
      <details className="mt-1 text-sm text-slate-600 dark:text-slate-400">
        <summary className="cursor-pointer">{t('conflicts.details')}</summary>
        <p className="font-mono break-all">{requestLine}</p>
      </details>
      <div className="mt-3 flex flex-wrap gap-2">
        {actions.map((action, index) => (
          <button
            key={action.label}
            type="button"
            className={action.destructive ? DESTRUCTIVE : PLAIN}
            disabled={disabled}
            onClick={() => void action.run()}
          >
            {busy && index === 0 && <LoaderCircle aria-hidden className="size-4 animate-spin" />}
            {action.label}
          </button>
        ))}
      </div>
    </li>
  );
}

function Section({ title, children }: { title?: ReactNode; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2">
      {title}
      <ul className="flex flex-col gap-3">{children}</ul>
    </section>
  );
}

/**
 * Queued writes that need a person: refused ones (conflicts) to resolve, and
 * writes given up after their retries, to try again or discard.
 */
export function ConflictsPanel({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const [conflicts, setConflicts] = useState<QueuedRequest[]>([]);
  const [failed, setFailed] = useState<QueuedRequest[]>([]);
  const [busyId, setBusyId] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    // A list that cannot be loaded stays as it was.
    offlineQueue.getConflicts().then(setConflicts, () => undefined);
    offlineQueue.getFailed().then(setFailed, () => undefined);
  }, [open]);

  /** Runs one decision on a card; on success the card goes, and the last card closes the panel. */
  const decide = async (id: string, operation: () => Promise<void>) => {
    const cardsBefore = conflicts.length + failed.length;
    setBusyId(id);
    try {
      await operation();
      setConflicts((list) => list.filter((r) => r.id !== id));
      setFailed((list) => list.filter((r) => r.id !== id));
      void queryClient.invalidateQueries({ queryKey: queryKeys.offlineQueue.stats() });
      if (cardsBefore <= 1) onOpenChange(false);
    } catch {
      // The card stays; the person may try again.
    } finally {
      setBusyId(null);
    }
  };

  const conflictActions = (id: string): Action[] => {
    const resolve = (choice: ConflictChoice) => () => decide(id, () => offlineQueue.resolveConflict(id, choice));
    return [
      { label: t('conflicts.keepLocal'), run: resolve('use-local') },
      { label: t('conflicts.keepServer'), run: resolve('use-server') },
      { label: t('conflicts.cancel'), destructive: true, run: resolve('cancel') },
    ];
  };

  const failedActions = (id: string): Action[] => [
    { label: t('conflicts.retry'), run: () => decide(id, () => offlineQueue.retryFailed(id)) },
    { label: t('conflicts.discard'), destructive: true, run: () => decide(id, () => offlineQueue.discardFailed(id)) },
  ];

  const card = (request: QueuedRequest, actions: Action[]) => (
    <RequestCard key={request.id} request={request} busy={busyId === request.id} disabled={busyId !== null} actions={actions} />
  );

  return (
    <DialogFrame
      open={open}
      onOpenChange={onOpenChange}
      width="lg"
      title={
        <span className="flex items-center gap-2">
          <TriangleAlert aria-hidden className="size-6 text-amber-500" />
          {t('conflicts.title')}
        </span>
      }
      description={t('conflicts.description', DESCRIPTION_DEFAULT)}
    >
      <div className="flex max-h-[80vh] flex-col gap-4 overflow-y-auto">
        {conflicts.length === 0 ? (
          <p className="text-slate-600 dark:text-slate-300">{t('conflicts.noConflicts')}</p>
        ) : (
          <Section>{conflicts.map((request) => card(request, conflictActions(request.id)))}</Section>
        )}
        {failed.length > 0 && (
          <Section
            title={
              <div>
                <h3 className="text-lg font-semibold text-red-700 dark:text-red-400">{t('conflicts.failedTitle')}</h3>
                <p className="text-sm text-slate-600 dark:text-slate-300">{t('conflicts.failedDescription')}</p>
              </div>
            }
          >
            {failed.map((request) => card(request, failedActions(request.id)))}
          </Section>
        )}
      </div>
    </DialogFrame>
  );
}
