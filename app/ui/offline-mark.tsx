import { WifiOff } from 'lucide-react';

/** The mark of a basket line resolved while the service could not be reached. */
export function OfflineMark({ label, hint }: { label: string; hint: string }) {
  return (
    <span
      data-offline-mark
      title={hint}
      className="inline-flex items-center gap-1 rounded-full bg-slate-200 px-2 py-0.5 text-xs font-semibold text-slate-800 dark:bg-slate-700 dark:text-slate-100"
    >
      <WifiOff aria-hidden className="size-3" />
      {label}
    </span>
  );
}
