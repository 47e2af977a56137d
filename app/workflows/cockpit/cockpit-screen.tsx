import { ListChecks, Printer } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../config/settings-store';
import { toLabelTarget, toRenterLabelTarget } from '../../service/mappings';
import type { Item, LabelTarget, OpenRental, Renter } from '../../service/types';
import { lazyDialog } from '../../ui/lazy-dialog';
import { CheckoutPane, type ChangeCodeRequest, type CreateItemRequest, type CreateVariantRequest } from '../checkout/checkout-pane';
import { useKeptWork, useRestoredWork } from '../checkout/kept-work';
import { useCheckoutFlow } from '../checkout/use-checkout-flow';
import { useOpenRentals } from '../rentals/use-open-rentals';
import { RenterPicker } from '../renters/renter-picker';
import { useRenterBadge } from '../renters/use-renter-badge';
import { ReturnPane } from '../returns/return-pane';
import { useReturnFlow } from '../returns/use-return-flow';
import { useScannerBinding } from '../../scanner/use-scanner-binding';
import { SessionView } from '../session/session-view';
import { checkoutKind, visibleModes, type CockpitMode } from './cockpit-modes';
import { CockpitDialogs, type CockpitDialog } from './cockpit-dialogs';
import { cockpitWorkToKeep, parseCockpitWork } from './kept-cockpit-work';
import { OpenRentalsSidePanel } from './open-rentals-panel';
import { SuccessOverlay } from './success-overlay';
import { useCockpitScan, type CodeOptions } from './use-cockpit-scan';
import { useIdleReset, IDLE_NOTICE_MS } from './use-idle-reset';
import { usePostingOutcome, type PostingPart } from './use-posting-outcome';
import { useWideWindow } from './use-wide-window';
import { ModeTabs } from './mode-tabs';

const OpenRentalsDrawer = lazyDialog(() => import('./open-rentals-drawer').then((m) => m.OpenRentalsDrawer));

/** The main screen: renter, basket or return, open rentals and activity. */
export function CockpitScreen() {
  const { t } = useTranslation();
  const showSaleMode = useSettingsStore((s) => s.showSaleMode);
  const showConsumptionMode = useSettingsStore((s) => s.showConsumptionMode);
  const printEnabled = useSettingsStore((s) => s.printEnabled);
  const soundEnabled = useSettingsStore((s) => s.soundEnabled);
  const autoLogoutMinutes = useSettingsStore((s) => s.autoLogoutMinutes);

  const kept = useRestoredWork('cockpit', parseCockpitWork);
  const [renter, setRenter] = useState<Renter | null>(kept?.renter ?? null);
  const [mode, setMode] = useState<CockpitMode>(kept?.mode ?? 'rental');
  const [dialog, setDialog] = useState<CockpitDialog | null>(null);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const wide = useWideWindow();
  const openRentals = useOpenRentals();

  const modes = useMemo(() => visibleModes({ showSaleMode, showConsumptionMode }), [showSaleMode, showConsumptionMode]);
  useEffect(() => {
    if (!modes.some((info) => info.mode === mode)) setMode('rental');
  }, [modes, mode]);

  // Closing the overlay clears through the flows created just below.
  const outcome = usePostingOutcome({ clearAll: () => clearRenter(), clearPart: (part) => clearPart(part) });

  const checkout = useCheckoutFlow({
    kind: checkoutKind(mode),
    renter,
    onSuccess: outcome.onCheckoutSuccess,
    initialCart: kept?.cart,
  });
  const returns = useReturnFlow({ renter, onSuccess: outcome.onReturnSuccess });

  // A renter brought back with the kept work gets their rentals loaded again.
  const { loadRentals } = returns;
  useEffect(() => {
    if (kept?.renter) void loadRentals(kept.renter.id);
  }, [kept, loadRentals]);
  // Posted work is not kept, even while the success overlay still shows it.
  useKeptWork('cockpit', outcome.success ? null : cockpitWorkToKeep({ renter, mode, cart: checkout.cart }));

  const clearRenter = useCallback(() => {
    setRenter(null);
    checkout.reset();
    returns.reset();
  }, [checkout, returns]);
  const clearPart = (part: PostingPart) => {
    if (part === 'checkout') {
      checkout.reset();
      return;
    }
    returns.reset();
    if (renter) void returns.loadRentals(renter.id);
  };

  const openRenter = (next: Renter) => {
    setRenter(next);
    returns.reset();
    void returns.loadRentals(next.id);
  };

  const openHolder = (holder: Renter) => {
    openRenter(holder);
    setMode('return');
  };

  const pickOpenRental = (rental: OpenRental) => {
    if (rental.renter) setRenter(rental.renter);
    returns.setRentals([rental]);
    returns.handleSelectRental(rental);
    setMode('return');
  };

  const openPrint = (target: LabelTarget) => setDialog({ kind: 'print', target });

  const basketVariantIds = useMemo(
    () => new Set(checkout.cart.flatMap((line) => (line.item_variant_id == null ? [] : [line.item_variant_id]))),
    [checkout.cart],
  );
  const handleCode = useCockpitScan({
    mode,
    basketVariantIds,
    soundEnabled,
    printEnabled,
    setMode,
    addToCart: checkout.addToCart,
    openHolder,
    openPrint,
  });

  // Another renter's badge starts afresh, as changing the renter does: the
  // basket and return in progress were the previous renter's.
  const selectByBadge = (next: Renter) => {
    if (renter?.id === next.id) return;
    if (renter) clearRenter();
    openRenter(next);
  };
  const badge = useRenterBadge({ onSelect: selectByBadge, tones: soundEnabled });
  const handleScannedCode = (code: string, options?: CodeOptions): Promise<boolean> =>
    badge.takeBadge(code)?.then(() => true) ?? handleCode(code, options);

  // A scan during the success overlay first clears the finished work, then
  // lands on the fresh cockpit instead of vanishing with the overlay.
  useScannerBinding((code) => {
    if (outcome.isSuccessShown()) outcome.closeSuccess();
    void handleScannedCode(code);
  });

  const resetIdle = () => {
    if (outcome.isSuccessShown()) outcome.closeSuccess();
    else clearRenter();
    setMode('rental');
    setDialog(null);
    setDrawerOpen(false);
  };
  const { noticeShown } = useIdleReset({
    minutes: autoLogoutMinutes,
    active: renter !== null || checkout.cart.length > 0 || checkout.scanSearch !== '' || returns.rentals.length > 0 || mode !== 'rental',
    busy: checkout.rentalMutation.isPending || returns.returnMutation.isPending,
    onReset: resetIdle,
  });

  const onItemCreated = (item: Item) => {
    if (printEnabled) openPrint(toLabelTarget(item, 'item'));
  };
  const paneCallbacks = {
    onPrint: openPrint,
    onBatchPrint: () => setDialog({ kind: 'batch-print' }),
    onCreateItem: (request: CreateItemRequest) => setDialog({ kind: 'create-item', request }),
    onCreateVariant: (request: CreateVariantRequest) => setDialog({ kind: 'create-variant', request }),
    onChangeCode: (request: ChangeCodeRequest) => setDialog({ kind: 'change-code', request }),
    onScanBurst: (code: string) => handleScannedCode(code, { leaveUnknown: true }),
  };

  const dialogs = (
    <CockpitDialogs
      dialog={dialog}
      onClose={(kind) => setDialog((shown) => (shown?.kind === kind ? null : shown))}
      onItemCreated={onItemCreated}
    />
  );

  if (outcome.success) {
    return (
      <>
        <SuccessOverlay message={outcome.success.message} subMessage={outcome.success.subMessage} onClose={outcome.closeSuccess} />
        {dialogs}
      </>
    );
  }

  const pane =
    mode === 'return' ? (
      // Its footer starts at the left edge: clear of the status corner.
      <div className="h-full pb-12">
        <ReturnPane flow={returns} hasRenter={renter !== null} onManualCode={handleScannedCode} />
      </div>
    ) : mode === 'session' ? (
      <SessionView
        checkout={checkout}
        returns={returns}
        renter={renter}
        onManualCode={handleScannedCode}
        submitTogether={outcome.submitTogether}
        {...paneCallbacks}
      />
    ) : (
      <CheckoutPane flow={checkout} kind={checkoutKind(mode)} hasRenter={renter !== null} {...paneCallbacks} />
    );

  return (
    <div className="flex h-full">
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex flex-wrap items-center gap-3 border-b border-slate-200 px-3 py-2 dark:border-slate-700">
          <div className="min-w-64 flex-1">
            <RenterPicker variant="popover" selected={renter} onSelect={openRenter} onClear={clearRenter} badge={badge} />
          </div>
          {renter && returns.rentals.length > 0 && (
            <span className="rounded-full bg-orange-100 px-3 py-1 text-base font-semibold text-orange-950 dark:bg-orange-950 dark:text-orange-50">
              {t('cockpit.activeRentals', { count: returns.rentals.length })}
            </span>
          )}
          {renter && printEnabled && renter.uuid && (
            <button
              type="button"
              onClick={() => openPrint(toRenterLabelTarget(renter))}
              className="flex h-11 items-center gap-2 rounded-xl border-2 border-slate-300 px-3 text-base font-semibold text-slate-800 hover:bg-slate-50 dark:border-slate-600 dark:text-slate-100 dark:hover:bg-slate-800"
            >
              <Printer aria-hidden className="size-5" />
              {t('cockpit.renterLabel')}
            </button>
          )}
        </header>
        <div className="flex items-center gap-2 border-b border-slate-200 px-3 py-1.5 dark:border-slate-700">
          <ModeTabs
            modes={modes}
            mode={mode}
            onSelect={setMode}
            counts={{ rental: checkout.cart.length, return: returns.rentals.length }}
          />
          {!wide && (
            <button
              type="button"
              onClick={() => setDrawerOpen(true)}
              className="ml-auto flex h-11 items-center gap-2 rounded-xl border-2 border-slate-300 px-3 text-base font-semibold text-slate-800 dark:border-slate-600 dark:text-slate-100"
            >
              <ListChecks aria-hidden className="size-5" />
              {t('cockpit.openRentalsButton')}
              {openRentals.allOpenRentals.length > 0 && (
                <span className="rounded-full bg-slate-800 px-2 text-sm text-white dark:bg-slate-200 dark:text-slate-900">
                  {openRentals.allOpenRentals.length}
                </span>
              )}
            </button>
          )}
        </div>
        {noticeShown && (
          <p role="status" className="bg-amber-100 px-4 py-2 text-base font-medium text-amber-950 dark:bg-amber-950 dark:text-amber-50">
            {t('cockpit.idleNotice', { count: IDLE_NOTICE_MS / 1000 })}
          </p>
        )}
        {/* Each pane keeps its bottom-left corner clear for the shell's status corner. */}
        <div className="min-h-0 flex-1 overflow-y-auto p-3">{pane}</div>
      </div>
      {wide ? (
        <OpenRentalsSidePanel source={openRentals} selectedId={returns.selectedRental?.id ?? null} onPick={pickOpenRental} />
      ) : (
        <OpenRentalsDrawer
          open={drawerOpen}
          onOpenChange={setDrawerOpen}
          source={openRentals}
          selectedId={returns.selectedRental?.id ?? null}
          onPick={pickOpenRental}
        />
      )}
      {dialogs}
    </div>
  );
}
