import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useCallback, useRef, useState } from 'react';
import { t } from '../../i18n/i18n';
import { describeError, isNetworkError } from '../../service/errors';
import { movementKey, returnLinesPath, returnMovementLines } from '../../service/kiosk-api';
import { initialReturnStates } from '../../service/mappings';
import { loadRenterRentals } from '../../service/movements-api';
import { enqueueOffline } from '../../service/offline/offline-queue';
import { queryKeys } from '../../service/query-client';
import type { OpenRental, Renter, ReturnLineInput } from '../../service/types';
import { newWriteKey, writeKeyHeaders } from '../../service/write-key';
import { toast } from '../../ui/toast';
import { addActivity } from '../rentals/activity-store';
import { activityLabel, forRenter } from '../rentals/posting-texts';
import { buildReturnLines, isPartialReturn as anyKept, type EditableReturnState, type ReturnStateField } from './return-lines';

export type SuccessCallback = (message: string, subMessage: string) => void;

export interface ReturnFlowOptions {
  renter: Pick<Renter, 'name'> | null;
  onSuccess: SuccessCallback;
  onRefreshRentals: () => void;
}

/** One posting: its key and write key are fixed before the first attempt. */
type ReturnPosting = {
  rentalKey: string;
  lines: ReturnLineInput[];
  writeKey: string;
  renterName: string;
  lineNames: string;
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
  isPartialReturn: boolean;
  returnMutation: { mutate: () => void; mutateAsync: () => Promise<void>; isPending: boolean };
  cancelReturn: () => void;
  reset: () => void;
}

function activityDetail(lineNames: string, note: string): string {
  return note === '' ? lineNames : t('returnFlow.activityWithNote', { lines: lineNames, note });
}

export function useReturnFlow({ renter, onSuccess, onRefreshRentals }: ReturnFlowOptions): ReturnFlow {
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
      try {
        const loaded = await loadRenterRentals(renterId);
        if (generation !== loadGeneration.current) return;
        show(loaded);
      } catch (error) {
        if (generation !== loadGeneration.current) return;
        // Without a reply, the open rentals the kiosk last fetched (kept across runs) stand in.
        const kept = isNetworkError(error) ? queryClient.getQueryData<OpenRental[]>(queryKeys.openRentals()) : undefined;
        if (kept) show(kept.filter((rental) => rental.renter?.id === renterId));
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
      onSuccess(t('returnFlow.success'), forRenter(posting.renterName));
      onRefreshRentals();
      addActivity('return', activityLabel('return', posting.renterName), activityDetail(posting.lineNames, posting.note));
    },
    onError: async (error, posting) => {
      if (!isNetworkError(error)) {
        toast.error(describeError(error, t('errors.defaultError')));
        return;
      }
      const stored = await enqueueOffline(
        {
          url: returnLinesPath(posting.rentalKey),
          method: 'POST',
          data: { lines: posting.lines },
          headers: writeKeyHeaders(posting.writeKey),
          retryCount: 0,
          maxRetries: 3,
          status: 'pending',
        },
        { queued: t('returnFlow.offlineQueued'), failed: t('returnFlow.queueFailed') },
      );
      if (stored) onSuccess(t('returnFlow.offlineSuccess'), forRenter(posting.renterName));
    },
  });

  const posting = useCallback((): ReturnPosting => {
    if (!selectedRental) throw new Error('No rental selected');
    return {
      rentalKey: movementKey(selectedRental),
      lines: buildReturnLines(selectedRental, returnStates),
      writeKey: newWriteKey(),
      renterName: renter?.name ?? '',
      lineNames: selectedRental.items.map((line) => line.name).join(', '),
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
    isPartialReturn: anyKept(returnStates),
    returnMutation,
    cancelReturn,
    reset,
  };
}
