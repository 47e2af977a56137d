import { useCallback, useEffect, useRef } from 'react';
import { t } from '../../i18n/i18n';
import { describeError } from '../../service/errors';
import { resolveScan } from '../../service/offline/offline-scan';
import type { BasketCandidate, LabelTarget, Renter } from '../../service/types';
import { toast } from '../../ui/toast';
import { playAddedChime, playErrorTone, playSuccessTone } from '../../scanner/feedback-tones';
import type { CockpitMode } from './cockpit-modes';
import { decideOfflineScan, decideScan } from './scan-decision';

/** How long the "also held by" message stays. */
export const ALSO_HELD_MS = 6000;

export interface CockpitScanTarget {
  mode: CockpitMode;
  basketVariantIds: ReadonlySet<number>;
  soundEnabled: boolean;
  printEnabled: boolean;
  setMode: (mode: CockpitMode) => void;
  addToCart: (candidate: BasketCandidate) => void;
  openHolder: (renter: Renter) => void;
  openPrint: (target: LabelTarget) => void;
}

function holderRenter(renter: Renter): Renter {
  const picked: Renter = { id: renter.id, uuid: renter.uuid, name: renter.name };
  if (renter.phone !== undefined) picked.phone = renter.phone;
  return picked;
}

export type CodeOptions = {
  /**
   * A burst typed into a search field: a code that resolves to nothing (or
   * cannot be resolved) is left to the search, silently.
   */
  leaveUnknown?: boolean;
};

/**
 * The cockpit's handling of one code, scanned or typed; resolves to whether
 * the code named something. Each step reads the cockpit as it is when the
 * reply arrives, so concurrent scans and a reset in between act on the
 * current basket.
 */
export function useCockpitScan(target: CockpitScanTarget): (code: string, options?: CodeOptions) => Promise<boolean> {
  const latest = useRef(target);
  useEffect(() => {
    latest.current = target;
  });

  return useCallback(async (code: string, { leaveUnknown = false }: CodeOptions = {}) => {
    const tone = (play: () => void) => {
      if (latest.current.soundEnabled) play();
    };
    let resolution;
    try {
      resolution = await resolveScan(code);
    } catch (error) {
      if (leaveUnknown) return false;
      tone(playErrorTone);
      toast.error(describeError(error, t('scan.scanError')));
      return false;
    }
    const cockpit = latest.current;
    const context = { mode: cockpit.mode, basketVariantIds: cockpit.basketVariantIds };
    const decision =
      resolution.source === 'service' ? decideScan(resolution.result, context) : decideOfflineScan(resolution.thing, context);
    if (leaveUnknown && (decision.kind === 'unknown' || decision.kind === 'unknown-offline' || decision.kind === 'nothing')) return false;
    switch (decision.kind) {
      case 'unknown':
        tone(playErrorTone);
        toast.warning(t('scan.unknownCode', { code }));
        return false;
      case 'unknown-offline':
        tone(playErrorTone);
        toast.error(t('scan.unknownOffline', { code }));
        return false;
      case 'unit-already-in-cart':
        tone(playErrorTone);
        toast.info(t('scan.variantAlreadyInCart'));
        return true;
      case 'add': {
        cockpit.setMode('rental');
        cockpit.addToCart(decision.candidate);
        tone(playAddedChime);
        const message = t('scan.addedToCart', { name: decision.candidate.name });
        if (cockpit.printEnabled) {
          const label = decision.label;
          toast.success(message, { action: { label: t('scan.print'), onClick: () => latest.current.openPrint(label) } });
        } else {
          toast.success(message);
        }
        return true;
      }
      case 'open-holder': {
        cockpit.openHolder(holderRenter(decision.renter));
        tone(playSuccessTone);
        if (decision.otherHolders !== '') {
          // The same text in both languages.
          toast.info(`${decision.itemName} is also held by: ${decision.otherHolders}`, { durationMs: ALSO_HELD_MS });
        } else {
          toast.info(t('scan.rentedBy', { item: decision.itemName, renter: decision.renter.name }));
        }
        return true;
      }
      case 'nothing':
        return false;
    }
  }, []);
}
