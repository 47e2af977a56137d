import { useEffect } from 'react';
import { canReportFigures, reportKioskFigures, STATUS_REPORT_INTERVAL_MS } from '../service/kiosk-figures';

/** The first report waits until start-up is over: the host runs lpstat for it. */
const FIRST_REPORT_MS = 5000;

/** Hands the kiosk's figures to the host soon after start and every minute, for the metrics file it writes. */
export function useStatusReport(): void {
  useEffect(() => {
    if (!canReportFigures()) return;
    const report = () =>
      void reportKioskFigures().catch((error: unknown) => console.warn('[status] could not hand the figures to the host:', error));
    const first = setTimeout(report, FIRST_REPORT_MS);
    const timer = setInterval(report, STATUS_REPORT_INTERVAL_MS);
    return () => {
      clearTimeout(first);
      clearInterval(timer);
    };
  }, []);
}
