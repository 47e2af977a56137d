import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { setConfigSource } from '../../service/api-client';
import { DEMO_FESTIVAL_BASE_URL, demoBackend } from '../../service/demo-backend';
import { createMovement } from '../../service/kiosk-api';
import { createKioskQueryClient, queryKeys } from '../../service/query-client';
import type { OpenRental } from '../../service/types';
import { initI18n } from '../../i18n/i18n';
import { OpenRentalsList, type OpenRentalsListProps } from './open-rentals-list';
import { useOpenRentals } from './use-open-rentals';

beforeAll(() => {
  initI18n('fr');
});

function rental(id: number, renterName: string | null, lines: Array<[string, number]>, status = 'ongoing'): OpenRental {
  return {
    id,
    uuid: `mov-${id}`,
    status,
    note: null,
    expected_return_at: null,
    created_at: '2026-12-15T10:00:00Z',
    ...(renterName === null ? {} : { renter: { id: id * 10, uuid: `r-${id}`, name: renterName } }),
    items: lines.map(([name, quantity], i) => ({ item_id: i + 1, name, quantity, returned_quantity: 0, lost_quantity: 0, is_consumable: false })),
  };
}

const FIVE = [
  rental(1, 'José Martin', [['Talkie', 2]]),
  rental(2, 'Equipe Scène', [['Caisse magasin', 1], ['Gaffer', 3]], 'draft'),
  rental(3, null, [['Perceuse', 1]], 'overdue'),
  rental(4, 'Anne', [['Échelle', 1]]),
  rental(5, 'Bar', [['Tireuse', 1]], 'finished'),
];

function renderList(props: Partial<OpenRentalsListProps>) {
  const onPick = vi.fn();
  render(<OpenRentalsList rentals={FIVE} isLoading={false} error="" onPick={onPick} {...props} />);
  return onPick;
}

describe('OpenRentalsList', () => {
  it.each([
    ['a turning indicator while loading with nothing yet', { rentals: [], isLoading: true }, /Emprunts ouverts/, 'label'],
    ['the empty notice', { rentals: [] }, /Aucun emprunt ouvert/, 'text'],
    ['the error text', { rentals: [], error: 'Erreur serveur (500)' }, /Erreur serveur \(500\)/, 'text'],
  ] as const)('shows %s', (_label, props, expected, by) => {
    renderList(props);
    if (by === 'label') expect(screen.getByLabelText(expected)).toBeInTheDocument();
    else expect(screen.getByText(expected)).toBeInTheDocument();
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
  });

  it('writes each rental as renter (or number), lines and status badge, highlights the selected one and picks on click', () => {
    const onPick = renderList({ selectedId: 2 });
    const cards = screen.getAllByRole('button');
    expect(cards.map((c) => c.textContent)).toEqual([
      'José MartinEn coursTalkie ×2',
      'Equipe ScèneEn traitementCaisse magasin ×1, Gaffer ×3',
      '#3En retardPerceuse ×1',
      'AnneEn coursÉchelle ×1',
      'BarfinishedTireuse ×1',
    ]);
    expect(cards[1]).toHaveAttribute('aria-pressed', 'true');
    expect(cards[0]).toHaveAttribute('aria-pressed', 'false');
    fireEvent.click(cards[2]);
    expect(onPick).toHaveBeenCalledExactlyOnceWith(FIVE[2]);
  });

  it('writes what is still out of each line, a settled line as settled, and marks a queued return', () => {
    const partly = rental(6, 'Equipe Cuisine', [['Caisse magasin', 2], ['Talkie', 3]]);
    partly.items = [
      { ...partly.items[0]!, returned_quantity: 1, lost_quantity: 1 },
      { ...partly.items[1]!, returned_quantity: 2 },
    ];
    renderList({ rentals: [{ ...partly, queuedReturn: true }] });
    expect(screen.getByRole('button').textContent).toBe("Equipe CuisineEn coursCaisse magasin : réglé, Talkie ×1Retour en attente d'envoi");
  });

  it('shows the filter only from five rentals up', () => {
    renderList({ rentals: FIVE.slice(0, 4) });
    expect(screen.queryByRole('searchbox')).not.toBeInTheDocument();
  });

  it.each([
    ['jose', ['José Martin']],
    ['  SCENE ', ['Equipe Scène']],
    ['gaffer', ['Equipe Scène']],
    ['echelle', ['Anne']],
    ['   ', ['José Martin', 'Equipe Scène', '#3', 'Anne', 'Bar']],
  ])('filters %j accent-insensitively by renter or tool', (filter, renters) => {
    renderList({});
    fireEvent.change(screen.getByRole('searchbox', { name: 'Filtrer par bénévole ou outil…' }), { target: { value: filter } });
    expect(screen.getAllByRole('button').map((c) => c.firstChild?.firstChild?.textContent)).toEqual(renters);
  });

  it('says when no rental matches the filter', () => {
    renderList({});
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'zzz' } });
    expect(screen.getByText('Aucun emprunt ne correspond.')).toBeInTheDocument();
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
  });
});

describe('useOpenRentals', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  beforeEach(() => {
    demoBackend.seed();
    setConfigSource(() => ({ apiBaseUrl: DEMO_FESTIVAL_BASE_URL, apiToken: 'demo' }));
  });

  it('loads the open rentals into the shared cache entry and fetches them again on fetchAllOpen', async () => {
    const client = createKioskQueryClient();
    const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
    const { result } = renderHook(() => useOpenRentals(), { wrapper });
    expect(result.current.isLoadingAllOpen).toBe(true);
    await waitFor(() => expect(result.current.isLoadingAllOpen).toBe(false));
    expect(result.current.allOpenRentals.map((r) => r.renter?.name)).toEqual(['Magasin Festival']);
    expect(client.getQueryData(queryKeys.openRentals())).toEqual(result.current.allOpenRentals);

    await createMovement('rental', 2, [{ item_id: 102, quantity: 2 }], 'in_treatment');
    act(() => result.current.fetchAllOpen());
    await waitFor(() => expect(result.current.allOpenRentals).toHaveLength(2));
    expect(result.current.allOpenRentals[0]).toMatchObject({ status: 'draft', renter: { name: 'Equipe Cuisine' } });
    expect(result.current.allOpenError).toBe('');
  });

  it('reports a failure after its retries with the reason', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    setConfigSource(() => ({ apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: 't' }));
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({}), { status: 500 }));
    vi.stubGlobal('fetch', fetchMock);
    const client = createKioskQueryClient();
    const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
    const { result } = renderHook(() => useOpenRentals(), { wrapper });
    await act(() => vi.advanceTimersByTimeAsync(8000));
    await waitFor(() => expect(result.current.allOpenError).toBe('Erreur serveur (500)'));
    expect(result.current.isLoadingAllOpen).toBe(false);
    // Three statuses, first attempt and three retries.
    expect(fetchMock).toHaveBeenCalledTimes(12);
  });
});
