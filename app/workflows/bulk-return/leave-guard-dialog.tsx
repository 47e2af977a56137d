import { useCallback, useLayoutEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useBlocker, type BlockerFunction } from 'react-router';
import { DialogFrame } from '../../ui/dialog-frame';

/**
 * Asks before the screen is left while `count` tools are listed: an
 * accidental tap on the navigation must not lose a crate's worth of scans.
 */
export function LeaveGuardDialog({ count }: { count: number }) {
  const { t } = useTranslation();
  // The router registers a blocker in a passive effect, which may run after
  // the new line is painted; reading the count through a ref set at commit
  // keeps the guard current from the moment a line is on screen.
  const listed = useRef(count);
  useLayoutEffect(() => {
    listed.current = count;
  });
  const shouldBlock = useCallback<BlockerFunction>(
    ({ currentLocation, nextLocation }) => listed.current > 0 && currentLocation.pathname !== nextLocation.pathname,
    [],
  );
  const blocker = useBlocker(shouldBlock);
  const blocked = blocker.state === 'blocked';
  return (
    <DialogFrame
      open={blocked}
      onOpenChange={(open) => {
        if (!open && blocked) blocker.reset();
      }}
      title={t('bulkReturn.leaveTitle')}
      description={t('bulkReturn.leaveBody', { count })}
    >
      <div className="flex justify-end gap-3">
        <button
          type="button"
          onClick={() => blocked && blocker.reset()}
          className="h-12 rounded-xl bg-primary-600 px-5 text-lg font-semibold text-white hover:bg-primary-700"
        >
          {t('bulkReturn.leaveStay')}
        </button>
        <button
          type="button"
          onClick={() => blocked && blocker.proceed()}
          className="h-12 rounded-xl border-2 border-red-600 px-5 text-lg font-semibold text-red-700 hover:bg-red-50 dark:border-red-400 dark:text-red-300 dark:hover:bg-red-950"
        >
          {t('bulkReturn.leaveConfirm')}
        </button>
      </div>
    </DialogFrame>
  );
}
