import { useAppStore } from '../config/app-store';
import { useSettingsStore } from '../config/settings-store';
import { hostStatus, isHost, type HostStatus } from '../host-bridge';
import { localCatalogue, type CatalogueFigures } from './offline/local-catalogue';
import { offlineQueue, type QueueFigures } from './offline/offline-queue';
import { serviceContact, type ServiceContact } from './service-contact';

// The figures the application knows of itself, and the host's that it asks
// for in the same call: the status page shows both, and the host writes both
// to its metrics file, so the two never disagree.

export type ServiceFigures = ServiceContact & { reachable: boolean };
export type KioskFigures = { service: ServiceFigures; queue: QueueFigures; catalogue: CatalogueFigures | null; host: HostStatus };

/** How often the shell hands its figures to the host, for the metrics file the host writes every minute. */
export const STATUS_REPORT_INTERVAL_MS = 60_000;

function serviceFigures(): ServiceFigures {
  const contact = serviceContact();
  return { ...contact, reachable: useAppStore.getState().isOnline && contact.lastProbeReached === true };
}

/** The figures as the host's metrics file names them; unknown times are left out. */
function forHost(service: ServiceFigures, queue: QueueFigures, catalogue: CatalogueFigures | null): Record<string, number | boolean> {
  const figures: Record<string, number | boolean | null> = {
    serviceReachable: service.reachable,
    serviceLastSuccessAt: service.lastSuccessAt,
    serviceLastProbeAt: service.lastProbeAt,
    queueWaiting: queue.waiting,
    queueOldestWaitingAt: queue.oldestWaitingAt,
    queueConflicts: queue.conflicts,
    queueFailed: queue.failed,
    queueDropped: queue.dropped,
    queueDelivered: queue.delivered,
    catalogueItems: catalogue?.items ?? null,
    catalogueUnits: catalogue?.units ?? null,
    catalogueRenters: catalogue?.renters ?? null,
    catalogueRefreshedAt: catalogue?.refreshedAt ?? null,
  };
  return Object.fromEntries(Object.entries(figures).filter((entry): entry is [string, number | boolean] => entry[1] !== null));
}

/** Collects the kiosk's figures and hands them to the host, which answers its own. Only in the kiosk window. */
export async function reportKioskFigures(): Promise<KioskFigures> {
  const service = serviceFigures();
  const queue = await offlineQueue.getFigures();
  // A catalogue that cannot be read is shown as unknown, not as a failed page.
  const catalogue = await localCatalogue.figures().catch((error: unknown) => {
    console.warn('[status] could not read the local catalogue:', error);
    return null;
  });
  const host = await hostStatus.report(useSettingsStore.getState().printerName, forHost(service, queue, catalogue));
  return { service, queue, catalogue, host };
}

export function canReportFigures(): boolean {
  return isHost();
}
