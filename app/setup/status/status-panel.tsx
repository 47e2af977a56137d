import { useQuery } from '@tanstack/react-query';
import { TriangleAlert } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { dateLocale } from '../../i18n/i18n';
import { errorMessage } from '../../lib/error-message';
import { canReportFigures, reportKioskFigures, type KioskFigures } from '../../service/kiosk-figures';
import { queryKeys } from '../../service/query-client';
import { figureProblems } from './figure-problems';
import { formatAge, formatBytes } from './format-figures';

export const STATUS_REFRESH_MS = 5000;

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <h3 className="text-lg font-semibold text-slate-900 dark:text-slate-100">{title}</h3>
      <dl className="grid grid-cols-[minmax(12rem,auto)_1fr] gap-x-4 gap-y-1 text-base">{children}</dl>
    </div>
  );
}

/** One figure; `problem` marks it in words beside it and in colour. */
function Figure({ name, label, children, problem }: { name: string; label: string; children: ReactNode; problem?: string }) {
  return (
    <>
      <dt className="text-slate-600 dark:text-slate-300">{label}</dt>
      <dd data-figure={name} className={problem ? 'font-semibold text-red-700 dark:text-red-300' : 'text-slate-900 dark:text-slate-100'}>
        {children}
        {problem && (
          <span className="ml-2 inline-flex items-center gap-1">
            <TriangleAlert aria-hidden className="size-4" />
            {problem}
          </span>
        )}
      </dd>
    </>
  );
}

function Figures({ figures, now }: { figures: KioskFigures; now: number }) {
  const { t } = useTranslation();
  const locale = dateLocale();
  const age = (at: number | null) => (at === null ? t('status.never') : formatAge(at, now, locale));
  const bytes = (count: number) => formatBytes(count, locale);
  const { service, queue, catalogue, host } = figures;
  const problems = figureProblems(figures, now);
  const ends = Object.entries(host.webProcessEnds).filter(([, count]) => count > 0);

  return (
    <div className="flex flex-col gap-5">
      <Group title={t('status.service')}>
        <Figure name="service-reachable" label={t('status.reachability')} problem={service.reachable ? undefined : t('status.problemUnreachable')}>
          {service.reachable ? t('status.reachable') : t('status.unreachable')}
        </Figure>
        <Figure name="service-last-success" label={t('status.lastSuccess')}>{age(service.lastSuccessAt)}</Figure>
        <Figure name="service-last-probe" label={t('status.lastProbe')}>{age(service.lastProbeAt)}</Figure>
      </Group>
      <Group title={t('status.queue')}>
        <Figure name="queue-waiting" label={t('status.waiting')} problem={problems.oldQueue ? t('status.problemOldQueue') : undefined}>
          {queue.waiting}
          {queue.oldestWaitingAt !== null && ` (${t('status.oldest', { age: age(queue.oldestWaitingAt) })})`}
        </Figure>
        <Figure name="queue-needs-person" label={t('status.needsPerson')} problem={problems.conflict ? t('status.problemConflict') : undefined}>
          {t('status.needsPersonValue', { conflicts: queue.conflicts, failed: queue.failed })}
        </Figure>
        <Figure name="queue-dropped" label={t('status.dropped')}>{queue.dropped}</Figure>
        <Figure name="queue-delivered-today" label={t('status.deliveredToday')}>{queue.deliveredToday}</Figure>
      </Group>
      <Group title={t('status.catalogue')}>
        {catalogue === null ? (
          <Figure name="catalogue" label={t('status.catalogueHeld')}>{t('status.unknown')}</Figure>
        ) : (
          <>
            <Figure name="catalogue-held" label={t('status.catalogueHeld')}>
              {t('status.catalogueHeldValue', { items: catalogue.items, units: catalogue.units, renters: catalogue.renters })}
            </Figure>
            <Figure name="catalogue-refreshed" label={t('status.catalogueRefreshed')}>{age(catalogue.refreshedAt)}</Figure>
          </>
        )}
      </Group>
      <Group title={t('status.printer')}>
        <Figure name="printer-state" label={host.printer.name || t('status.printer')} problem={problems.printerStopped ? t('status.problemPrinter') : undefined}>
          {t(`status.printerState_${host.printer.state}`)}
          {host.printer.reason && ` — ${host.printer.reason}`}
        </Figure>
        <Figure name="printer-last-print" label={t('status.lastPrint')}>
          {host.lastPrint === null
            ? t('status.noPrint')
            : host.lastPrint.ok
              ? t('status.lastPrintOk', { age: age(host.lastPrint.at) })
              : t('status.lastPrintFailed', { age: age(host.lastPrint.at), error: host.lastPrint.error ?? '' })}
        </Figure>
      </Group>
      <Group title={t('status.disk')}>
        <Figure name="disk-free" label={t('status.diskFree')} problem={problems.diskLow ? t('status.problemDisk') : undefined}>
          {host.disk === null
            ? t('status.unknown')
            : t('status.diskFreeValue', { free: bytes(host.disk.freeBytes), size: bytes(host.disk.sizeBytes) })}
        </Figure>
        {host.databases.map((db) => (
          <Figure key={db.name} name={`database-${db.name}`} label={db.name}>
            {bytes(db.bytes)}
          </Figure>
        ))}
      </Group>
      <Group title={t('status.host')}>
        <Figure name="host-version" label={t('status.version')}>{t('status.versionValue', { version: host.version, build: host.build })}</Figure>
        <Figure name="host-started" label={t('status.started')}>{age(now - host.uptimeSeconds * 1000)}</Figure>
        <Figure name="host-web-process-ends" label={t('status.webProcessEnds')}>
          {ends.length === 0 ? '0' : ends.map(([reason, count]) => t('status.endsByReason', { count, reason: t(`status.endReason_${reason.replace(' ', '_')}`) })).join(', ')}
        </Figure>
        <Figure name="host-restarting-episodes" label={t('status.restartingEpisodes')}>{host.restartingEpisodes}</Figure>
        <Figure name="host-memory" label={t('status.memory')}>
          {host.memory.map((process) => `${t(`status.process_${process.process}`, { defaultValue: process.process })} ${bytes(process.bytes)}`).join(', ')}
        </Figure>
      </Group>
    </div>
  );
}

/** The kiosk's figures, read again every few seconds while shown. */
export function StatusPanel() {
  const { t } = useTranslation();
  const status = useQuery({
    queryKey: queryKeys.kioskStatus(),
    queryFn: reportKioskFigures,
    enabled: canReportFigures(),
    refetchInterval: STATUS_REFRESH_MS,
    networkMode: 'always',
    retry: false,
  });
  if (!canReportFigures()) return <p className="text-base text-slate-700 dark:text-slate-300">{t('status.onlyInKiosk')}</p>;
  if (status.data) return <Figures figures={status.data} now={status.dataUpdatedAt} />;
  if (status.error) return <p role="alert" className="text-base text-red-700 dark:text-red-300">{t('status.loadFailed', { error: errorMessage(status.error) })}</p>;
  return <p className="text-base text-slate-600 dark:text-slate-300">{t('status.loading')}</p>;
}
