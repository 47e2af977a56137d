import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { describeError } from '../../service/errors';
import { loadOpenRentals } from '../../service/movements-api';
import { openAfterQueuedReturns, useQueuedReturns } from '../../service/offline/queued-returns';
import { queryKeys } from '../../service/query-client';
import type { OpenRental } from '../../service/types';

export type OpenRentalsSource = {
  allOpenRentals: OpenRental[];
  /** True while no list is at hand yet. */
  isLoadingAllOpen: boolean;
  /** Empty, or what went wrong. */
  allOpenError: string;
  /** Fetches the list again at once. */
  fetchAllOpen: () => void;
};

const NO_RENTALS: OpenRental[] = [];

/**
 * The open rentals of every renter, one shared (and persisted) copy in the
 * query cache, with the returns waiting in the offline queue counted in.
 */
export function useOpenRentals(): OpenRentalsSource {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const query = useQuery({ queryKey: queryKeys.openRentals(), queryFn: loadOpenRentals });
  const queued = useQueuedReturns();
  const fetched = query.data ?? NO_RENTALS;
  const allOpenRentals = useMemo(() => openAfterQueuedReturns(fetched, queued), [fetched, queued]);
  const fetchAllOpen = useCallback(() => {
    void queryClient.invalidateQueries({ queryKey: queryKeys.openRentals() });
  }, [queryClient]);
  return {
    allOpenRentals,
    isLoadingAllOpen: query.data === undefined && query.isFetching,
    allOpenError: query.error && !query.isFetching ? describeError(query.error, t('openRentals.loadError')) : '',
    fetchAllOpen,
  };
}
