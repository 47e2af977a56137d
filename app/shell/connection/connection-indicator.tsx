import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ConnectionStatus } from '../../service/offline/connection-monitor';
import { lazyDialog } from '../../ui/lazy-dialog';

const ConflictsPanel = lazyDialog(() => import('./conflicts-panel').then((m) => m.ConflictsPanel));

const DOT: Record<ConnectionStatus, string> = {
  online: 'bg-emerald-500',
  pending: 'bg-amber-400',
  offline: 'bg-red-500',
};

type Props = {
  status: ConnectionStatus;
  pendingCount: number;
  conflictCount: number;
  failedCount: number;
  canSyncNow: boolean;
  isSyncing: boolean;
  onSyncNow: () => void;
};

/** The link to the service and the offline queue at a glance, bottom left of every screen. */
export function ConnectionIndicator({ status, pendingCount, conflictCount, failedCount, canSyncNow, isSyncing, onSyncNow }: Props) {
  const { t } = useTranslation();
  const [panelOpen, setPanelOpen] = useState(false);
  const label =
    status === 'online' ? t('connection.online') : status === 'pending' ? t('connection.pending', { count: pendingCount }) : t('connection.offline');

  const group = (
    <>
      <span aria-hidden className={`inline-block size-3 rounded-full ${DOT[status]}`} />
      <span>{label}</span>
      {/* Lending goes on through an outage: what waits for the service stays in sight. */}
      {status === 'offline' && pendingCount > 0 && (
        <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-900 dark:bg-amber-900 dark:text-amber-100">
          {t('connection.pending', { count: pendingCount })}
        </span>
      )}
      {conflictCount > 0 && (
        <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-900 dark:bg-amber-900 dark:text-amber-100">
          {t('connection.conflict', { count: conflictCount })}
        </span>
      )}
      {failedCount > 0 && (
        <span className="rounded-full bg-red-600 px-2 py-0.5 text-xs font-semibold text-white">
          {t('connection.failed', { count: failedCount })}
        </span>
      )}
    </>
  );
  // A finger's size, 44 px high, whether it opens the panel or not.
  const groupClass = 'flex min-h-11 items-center gap-2 rounded-lg px-2 text-sm text-slate-700 dark:text-slate-200';
  // Conflicts and failed writes need a person: the group then opens the panel.
  const needsPerson = conflictCount > 0 || failedCount > 0;

  return (
    <div className="flex items-center gap-2" data-connection-status={status}>
      {needsPerson ? (
        <button type="button" className={`${groupClass} hover:bg-slate-100 dark:hover:bg-slate-800`} onClick={() => setPanelOpen(true)}>
          {group}
        </button>
      ) : (
        <div className={groupClass}>{group}</div>
      )}
      {(canSyncNow || isSyncing) && (
        <button
          type="button"
          disabled={isSyncing}
          onClick={onSyncNow}
          className="min-h-11 rounded-lg border border-slate-300 bg-white px-3 text-sm font-medium text-slate-800 hover:bg-slate-50 disabled:opacity-50 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100"
        >
          {isSyncing ? t('connection.syncing') : t('connection.syncNow')}
        </button>
      )}
      <ConflictsPanel open={panelOpen} onOpenChange={setPanelOpen} />
    </div>
  );
}
