import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useCallback, useRef, useState } from 'react';
import { t } from '../../i18n/i18n';
import { describeError, isNetworkError } from '../../service/errors';
import { movementKey, returnLinesPath, returnMovementLines } from '../../service/kiosk-api';
import { initialReturnStates } from '../../service/mappings';
import { loadRenterRentals } from '../../service/movements-api';
import { enqueueOffline } from '../../service/offline/offline-queue';
import { loadQueuedReturns, openAfterQueuedReturns } from '../../service/offline/queued-returns';
import { queryKeys, refreshStockViews } from '../../service/query-client';
import type { OpenRental, Renter, ReturnLineInput } from '../../service/types';
import { workLinesText, type WorkSummary } from '../../service/work-summary';
import { newWriteKey, writeKeyHeaders } from '../../service/write-key';
import { toast } from '../../ui/toast';
import { addActivity } from '../rentals/activity-store';
import { buildReturnLines, unitsLeftOpen, type EditableReturnState, type ReturnStateField } from './return-lines';

export type SuccessCallback = (message: string, subMessage: string) => void;

export interface ReturnFlowOptions {
  renter: Pick<Renter, 'name'> | null;
  onSuccess: SuccessCallback;
}

/** One posting: its key and write key are fixed before the first attempt. */
type ReturnPosting = {
  rentalKey: string;
  lines: ReturnLineInput[];
  writeKey: string;
  summary: WorkSummary;
  note: string;
};

export interface ReturnFlow {
  rentals: OpenRental[];
  selectedRental: OpenRental | null;
  returnStates: EditableReturnState[];
  returnNote: string;
  isLoadingRentals: boolean;
  noRentalsMessage: string;
  loadRentals: (renterId: number) => Promise<void>;
  setRentals: (rentals: OpenRental[]) => void;
  handleSelectRental: (rental: OpenRental) => void;
  handleUpdateState: (index: number, field: ReturnStateField, value: number | string) => void;
  setReturnNote: (note: string) => void;
  /** True when units still out stay open after this return (kept, or not counted). */
  isPartialReturn: boolean;
  unitsLeftOpen: number;
  returnMutation: { mutate: () => void; mutateAsync: () => Promise<void>; isPending: boolean };
  cancelReturn: () => void;
  reset: () => void;
}

function subMessage(renterName: string): string {
  return `Pour ${renterName}`;
}

function activityDetail(posting: ReturnPosting): string {
  const lines = workLinesText(posting.summary.lines);
  return posting.note === '' ? lines : t('returnFlow.activityWithNote', { lines, note: posting.note });
}

/** What a return books, line by line, in the words of the counter. */
function returnSummary(rental: OpenRental, lines: readonly ReturnLineInput[], renterName: string): WorkSummary {
  return {
    kind: 'return',
    renterName,
    lines: rental.items.map((item, index) => ({
      name: item.name,
      quantity: lines[index]?.quantity ?? 0,
      lost: lines[index]?.lost_quantity ?? 0,
    })),
  };
}

export function useReturnFlow({ renter, onSuccess }: ReturnFlowOptions): ReturnFlow {
  const queryClient = useQueryClient();
  const [rentals, setRentalsState] = useState<OpenRental[]>([]);
  const [selectedRental, setSelectedRental] = useState<OpenRental | null>(null);
  const [returnStates, setReturnStates] = useState<EditableReturnState[]>([]);
  const [returnNote, setReturnNote] = useState('');
  const [isLoadingRentals, setIsLoadingRentals] = useState(false);
  const [noRentalsMessage, setNoRentalsMessage] = useState('');
  // A load answered after the renter changed (or after a reset) is dropped,
  // so one renter's rentals never show under another's name.
  const loadGeneration = useRef(0);

  const handleSelectRental = useCallback((rental: OpenRental) => {
    setSelectedRental(rental);
    setReturnStates(initialReturnStates(rental.items));
  }, []);

  const cancelReturn = useCallback(() => {
    setSelectedRental(null);
    setReturnStates([]);
    setReturnNote('');
  }, []);

  const reset = useCallback(() => {
    loadGeneration.current += 1;
    setRentalsState([]);
    cancelReturn();
    setNoRentalsMessage('');
    setIsLoadingRentals(false);
  }, [cancelReturn]);

  const loadRentals = useCallback(
    async (renterId: number) => {
      const generation = ++loadGeneration.current;
      setIsLoadingRentals(true);
      setNoRentalsMessage('');
      const show = (loaded: OpenRental[]) => {
        setRentalsState(loaded);
        if (loaded.length === 0) setNoRentalsMessage(t('return.noRentals'));
        const only = loaded.length === 1 ? loaded[0] : undefined;
        if (only) handleSelectRental(only);
      };
      // Returns waiting in the queue count as made: their units are not offered again.
      const queued = loadQueuedReturns();
      try {
        const loaded = await loadRenterRentals(renterId);
        const open = openAfterQueuedReturns(loaded, await queued);
        if (generation !== loadGeneration.current) return;
        show(open);
      } catch (error) {
        if (generation !== loadGeneration.current) return;
        // Without a reply, the open rentals the kiosk last fetched (kept across runs) stand in.
        const kept = isNetworkError(error) ? queryClient.getQueryData<OpenRental[]>(queryKeys.openRentals()) : undefined;
        if (kept) show(openAfterQueuedReturns(kept.filter((rental) => rental.renter?.id === renterId), await queued));
        else setNoRentalsMessage(describeError(error, t('errors.defaultError')));
      } finally {
        if (generation === loadGeneration.current) setIsLoadingRentals(false);
      }
    },
    [handleSelectRental, queryClient],
  );

  const setRentals = useCallback((next: OpenRental[]) => {
    loadGeneration.current += 1;
    setIsLoadingRentals(false);
    setNoRentalsMessage('');
    setRentalsState(next);
  }, []);

  const handleUpdateState = useCallback((index: number, field: ReturnStateField, value: number | string) => {
    setReturnStates((states) => states.map((state, i) => (i === index ? { ...state, [field]: value } : state)));
  }, []);

  const mutation = useMutation<unknown, unknown, ReturnPosting>({
    mutationFn: (posting) => returnMovementLines(posting.rentalKey, posting.lines, posting.writeKey),
    onSuccess: (_reply, posting) => {
      onSuccess(t('returnFlow.success'), subMessage(posting.summary.renterName));
      void refreshStockViews(queryClient);
      addActivity('return', `Retour — ${posting.summary.renterName}`, activityDetail(posting));
    },
    onError: async (error, posting) => {
      if (!isNetworkError(error)) {
        toast.error(describeError(error, t('errors.defaultError')));
        return;
      }
      const queueId = await enqueueOffline(
        {
          url: returnLinesPath(posting.rentalKey),
          method: 'POST',
          data: { lines: posting.lines },
          headers: writeKeyHeaders(posting.writeKey),
          retryCount: 0,
          maxRetries: 3,
          status: 'pending',
          summary: posting.summary,
        },
        { queued: t('returnFlow.offlineQueued'), failed: t('returnFlow.queueFailed') },
      );
      if (queueId === null) return;
      // Shown at once as waiting; the lists count it as made.
      addActivity('return', `Retour — ${posting.summary.renterName}`, activityDetail(posting), [queueId]);
      void refreshStockViews(queryClient);
      onSuccess(t('returnFlow.offlineSuccess'), subMessage(posting.summary.renterName));
    },
  });

  const posting = useCallback((): ReturnPosting => {
    if (!selectedRental) throw new Error('No rental selected');
    const lines = buildReturnLines(selectedRental, returnStates);
    return {
      rentalKey: movementKey(selectedRental),
      lines,
      writeKey: newWriteKey(),
      summary: returnSummary(selectedRental, lines, renter?.name ?? ''),
      note: returnNote.trim(),
    };
  }, [selectedRental, returnStates, renter, returnNote]);

  const { mutate, mutateAsync } = mutation;
  const returnMutation = {
    mutate: () => mutate(posting()),
    // Failures are handled in onError; the caller only waits for the outcome.
    mutateAsync: () => mutateAsync(posting()).then(
      () => undefined,
      () => undefined,
    ),
    isPending: mutation.isPending,
  };

  return {
    rentals,
    selectedRental,
    returnStates,
    returnNote,
    isLoadingRentals,
    noRentalsMessage,
    loadRentals,
    setRentals,
    handleSelectRental,
    handleUpdateState,
    setReturnNote,
    isPartialReturn: unitsLeftOpen(returnStates) > 0,
    unitsLeftOpen: unitsLeftOpen(returnStates),
    returnMutation,
    cancelReturn,
    reset,
  };
}
