import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { t } from '../../i18n/i18n';
import { describeError } from '../../service/errors';
import { catalogueCandidate, searchResultToBasketCandidate, toBasketCandidate, unitCandidate } from '../../service/mappings';
import { resolveScan, type ScanResolution } from '../../service/offline/offline-scan';
import type { BasketCandidate, Renter, ScanResult, SearchResult } from '../../service/types';
import { toast } from '../../ui/toast';
import type { BasketLine } from '../checkout/basket';
import { useKeptWork, useRestoredWork } from '../checkout/kept-work';
import { useCheckoutFlow } from '../checkout/use-checkout-flow';
import { useRenterBadge } from '../renters/use-renter-badge';
import { playAddedChime, playErrorTone } from '../../scanner/feedback-tones';
import { useScannerBinding } from '../../scanner/use-scanner-binding';
import { parseWizardWork, wizardWorkToKeep, type WizardStep } from './kept-wizard-work';

export const FLASH_MS = 600;
export const LEAVE_AFTER_SUCCESS_MS = 800;

const NEXT: Record<WizardStep, WizardStep | null> = { renter: 'items', items: 'review', review: null };
const PREVIOUS: Record<WizardStep, WizardStep | null> = { renter: null, items: 'renter', review: 'items' };

/** A scanned unit keeps its own id and serial number, so it never looks like one more of its item. */
function scannedCandidate(item: NonNullable<ScanResult['item']>, variant: ScanResult['variant']): BasketCandidate {
  return variant ? unitCandidate(item, variant) : toBasketCandidate(item);
}

type ScanOutcome =
  | { kind: 'add'; candidate: BasketCandidate }
  | { kind: 'unknown'; message: string }
  | { kind: 'refuse'; message: string }
  | { kind: 'nothing' };

/** What a resolved code does in the wizard; a unit is never added twice. */
function scanOutcome(resolution: ScanResolution, unitsInCart: ReadonlySet<number>): ScanOutcome {
  let candidate: BasketCandidate;
  if (resolution.source === 'catalogue') {
    if (!resolution.thing) return { kind: 'unknown', message: t('wizard.unknownOffline') };
    candidate = catalogueCandidate(resolution.thing);
  } else {
    const reply = resolution.result;
    if (!reply.found) return { kind: 'unknown', message: t('wizard.notFound') };
    if (!reply.item) return { kind: 'nothing' };
    candidate = scannedCandidate(reply.item, reply.variant);
  }
  if (candidate.item_variant_id !== undefined && unitsInCart.has(candidate.item_variant_id)) {
    return { kind: 'refuse', message: t('wizard.unitAlreadyInCart') };
  }
  return { kind: 'add', candidate };
}

/** The three steps of the assisted checkout around the shared checkout flow, in rental kind. */
export function useWizard() {
  const navigate = useNavigate();
  const kept = useRestoredWork('wizard', parseWizardWork);
  const [step, setStep] = useState<WizardStep>(kept?.step ?? 'renter');
  const [renter, setRenter] = useState<Renter | null>(kept?.renter ?? null);
  const [posted, setPosted] = useState(false);
  const [flash, setFlash] = useState(0);
  const busy = useRef(false);
  const cartRef = useRef<BasketLine[]>([]);
  const leaveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const flow = useCheckoutFlow({
    kind: 'rental',
    renter,
    onSuccess: () => {
      setPosted(true);
      toast.success(t('wizard.success'));
      leaveTimer.current = setTimeout(() => void navigate('/cockpit'), LEAVE_AFTER_SUCCESS_MS);
    },
    initialCart: kept?.cart,
  });
  useKeptWork('wizard', posted ? null : wizardWorkToKeep({ step, renter, cart: flow.cart }));

  cartRef.current = flow.cart;

  useEffect(() => () => clearTimeout(leaveTimer.current), []);

  useEffect(() => {
    if (flash === 0) return;
    const timer = setTimeout(() => setFlash(0), FLASH_MS);
    return () => clearTimeout(timer);
  }, [flash]);

  const added = (candidate: BasketCandidate) => {
    flow.addToCart(candidate);
    playAddedChime();
    setFlash((n) => n + 1);
  };

  /**
   * Codes that arrive while one is being looked up are dropped. Resolves to
   * whether the code named something; with `leaveUnknown` (a burst typed into
   * the search field) a code that names nothing is left to the search, silently.
   */
  const handleScan = async (code: string, leaveUnknown = false): Promise<boolean> => {
    if (busy.current) return false;
    busy.current = true;
    try {
      const resolution = await resolveScan(code);
      const unitsInCart = new Set(cartRef.current.flatMap((line) => (line.item_variant_id === null ? [] : [line.item_variant_id])));
      const outcome = scanOutcome(resolution, unitsInCart);
      if (outcome.kind === 'add') {
        added(outcome.candidate);
        return true;
      }
      if (outcome.kind === 'nothing' || (outcome.kind === 'unknown' && leaveUnknown)) return false;
      playErrorTone();
      toast.error(outcome.message);
      return outcome.kind === 'refuse';
    } catch (error) {
      if (leaveUnknown) return false;
      playErrorTone();
      toast.error(describeError(error));
      return false;
    } finally {
      busy.current = false;
    }
  };

  // Tones here sound whatever the sound setting.
  const badge = useRenterBadge({ onSelect: setRenter, tones: true });
  // The renter step takes badges; the items step scans tools.
  useScannerBinding((code) => {
    if (step === 'items') void handleScan(code);
    else badge.takeRenterCode(code);
  }, step !== 'review');

  const pick = (result: SearchResult) => {
    added(searchResultToBasketCandidate(result));
    flow.setScanSearch('');
  };

  const canGoNext = (step === 'renter' && renter !== null) || (step === 'items' && flow.cart.length > 0);

  const next = useCallback(() => {
    const target = NEXT[step];
    if (canGoNext && target) setStep(target);
  }, [step, canGoNext]);

  const back = useCallback(() => {
    const target = PREVIOUS[step];
    if (target) setStep(target);
    else void navigate('/cockpit');
  }, [step, navigate]);

  const confirm = () => {
    if (flow.canCheckout && !flow.rentalMutation.isPending) flow.rentalMutation.mutate();
  };

  const scanBurst = (code: string) => handleScan(code, true);

  return { step, renter, setRenter, badge, flash, flow, pick, scanBurst, canGoNext, next, back, confirm };
}
