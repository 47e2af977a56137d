import { useCallback, useEffect, useMemo, useRef, type RefObject } from 'react';
import { t } from '../../i18n/i18n';
import { playErrorTone, playSuccessTone } from '../../scanner/feedback-tones';
import { describeError } from '../../service/errors';
import { findBadgeRenter } from '../../service/renter-badge';
import { isThingLabelCode, renterBadgeUuid } from '../../service/scan-code';
import type { Renter } from '../../service/types';
import { toast } from '../../ui/toast';

/** What a code did where a renter is expected. */
export type RenterCodeOutcome = 'badge' | 'thing-label' | null;

export type RenterBadge = {
  /** The renters the picker shows (recent ones, search results): a badge looks there first. */
  shown: RefObject<readonly Renter[]>;
  /** Looks a badge's renter up and selects it; null, doing nothing, for any other code. */
  takeBadge: (code: string) => Promise<void> | null;
  /** Where only a renter is expected: a badge is taken, an item's label refused with a notice. */
  takeRenterCode: (code: string) => RenterCodeOutcome;
};

export type RenterBadgeOptions = {
  onSelect: (renter: Renter) => void;
  /** Whether the tones sound (the cockpit follows the sound setting). */
  tones: boolean;
};

/** Renter badges ("LDR:1:c:<uuid>") for a screen that picks renters; hand it to the RenterPicker too. */
export function useRenterBadge({ onSelect, tones }: RenterBadgeOptions): RenterBadge {
  const shown = useRef<readonly Renter[]>([]);
  const latest = useRef({ onSelect, tones });
  useEffect(() => {
    latest.current = { onSelect, tones };
  });

  const takeBadge = useCallback((code: string) => {
    const uuid = renterBadgeUuid(code);
    if (uuid === null) return null;
    const tone = (play: () => void) => {
      if (latest.current.tones) play();
    };
    return findBadgeRenter(uuid, shown.current).then(
      (renter) => {
        if (!renter) {
          tone(playErrorTone);
          toast.error(t('renterBadge.unknown'));
          return;
        }
        tone(playSuccessTone);
        latest.current.onSelect(renter);
      },
      (error: unknown) => {
        tone(playErrorTone);
        toast.error(describeError(error, t('scan.scanError')));
      },
    );
  }, []);

  const takeRenterCode = useCallback(
    (code: string): RenterCodeOutcome => {
      if (takeBadge(code)) return 'badge';
      if (!isThingLabelCode(code)) return null;
      if (latest.current.tones) playErrorTone();
      toast.warning(t('renterBadge.pickRenterFirst'));
      return 'thing-label';
    },
    [takeBadge],
  );

  return useMemo(() => ({ shown, takeBadge, takeRenterCode }), [takeBadge, takeRenterCode]);
}
