import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { describeError } from '../../service/errors';
import { loadOpenRentals } from '../../service/movements-api';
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

/** The open rentals of every renter, one shared (and persisted) copy in the query cache. */
export function useOpenRentals(): OpenRentalsSource {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const query = useQuery({ queryKey: queryKeys.openRentals(), queryFn: loadOpenRentals });
  const fetchAllOpen = useCallback(() => {
    void queryClient.invalidateQueries({ queryKey: queryKeys.openRentals() });
  }, [queryClient]);
  return {
    allOpenRentals: query.data ?? [],
    isLoadingAllOpen: query.data === undefined && query.isFetching,
    allOpenError: query.error && !query.isFetching ? describeError(query.error, t('openRentals.loadError')) : '',
    fetchAllOpen,
  };
}
