import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useSettingsStore } from '../../config/settings-store';
import { initI18n } from '../../i18n/i18n';
import { setConfigSource } from '../../service/api-client';
import { DEMO_FESTIVAL_BASE_URL, demoBackend } from '../../service/demo-backend';
import { localCatalogue } from '../../service/offline/local-catalogue';
import { createKioskQueryClient } from '../../service/query-client';
import { createFakeHttpService, createFakeSqlService, installFakeHost, type FakeHost } from '../../service/testing/fake-host';
import type { Item, ItemVariant, MovementKind, Renter } from '../../service/types';
import { CheckoutPane, type CheckoutPaneProps } from './checkout-pane';
import { useCheckoutFlow } from './use-checkout-flow';

const CUISINE: Renter = { id: 2, uuid: 'renter-2', name: 'Equipe Cuisine' };

type Callbacks = Omit<CheckoutPaneProps, 'flow' | 'kind' | 'hasRenter'>;

function Host({ kind, renter, callbacks, onSuccess }: { kind: MovementKind; renter: Renter | null; callbacks: Callbacks; onSuccess: () => void }) {
  const flow = useCheckoutFlow({ kind, renter, onSuccess });
  return <CheckoutPane flow={flow} kind={kind} hasRenter={renter !== null} {...callbacks} />;
}

function renderPane({ kind = 'rental', renter = CUISINE }: { kind?: MovementKind; renter?: Renter | null } = {}) {
  const callbacks = {
    onBatchPrint: vi.fn(),
    onPrint: vi.fn(),
    onCreateItem: vi.fn(),
    onCreateVariant: vi.fn(),
    onChangeCode: vi.fn(),
  } satisfies Callbacks;
  const onSuccess = vi.fn();
  render(
    <QueryClientProvider client={createKioskQueryClient()}>
      <Host kind={kind} renter={renter} callbacks={callbacks} onSuccess={onSuccess} />
    </QueryClientProvider>,
  );
  return { callbacks, onSuccess, search: screen.getByLabelText('Recherche ou scan') };
}

const card = (name: string) => screen.findByRole('button', { name: new RegExp(`^Add ${name} to cart`) }, { timeout: 3000 });
const basket = () => screen.getByRole('heading', { name: /^Panier/ }).parentElement as HTMLElement;

beforeAll(() => {
  initI18n('fr');
});

beforeEach(() => {
  demoBackend.seed();
  setConfigSource(() => ({ apiBaseUrl: DEMO_FESTIVAL_BASE_URL, apiToken: 'demo' }));
  useSettingsStore.setState({ printEnabled: true, autoSplitConsumptionFromRental: true, initialRentalStatus: 'in_treatment', searchSynonyms: '' });
});

describe('CheckoutPane', () => {
  it('lists the default results with badges and availability, and builds the basket from them', async () => {
    renderPane();
    const talkie = await card('Talkie festival');
    expect(talkie).toHaveTextContent('Talkie festivalÀ rendreITM-TLK-002Dispo : 12');
    expect(await card('Rouleau gaffer')).toHaveTextContent('Consommable');
    expect(screen.getByText('Panier vide — scannez ou recherchez un article')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: "✓ VALIDER L'EMPRUNT" })).toBeDisabled();

    fireEvent.click(talkie);
    fireEvent.click(await card('Rouleau gaffer'));
    expect(within(basket()).getByRole('heading')).toHaveTextContent('Panier (2)Σ 2');
    expect(
      screen.getByText('Le panier contient 1 article(s) à rendre et 1 consommable(s) — deux mouvements seront créés automatiquement.'),
    ).toBeInTheDocument();

    const quantity = screen.getByRole('textbox', { name: 'Quantity for Talkie festival' });
    fireEvent.change(quantity, { target: { value: '13' } });
    fireEvent.blur(quantity);
    expect(within(basket()).getByRole('status')).toHaveTextContent('Stock insuffisant (dispo : 12)');
    expect(within(basket()).getByRole('heading')).toHaveTextContent('Panier (2)Σ 14');
    // A warning only: the confirmation stays possible.
    expect(screen.getByRole('button', { name: "✓ VALIDER L'EMPRUNT" })).toBeEnabled();

    fireEvent.click(screen.getByRole('button', { name: 'Retirer Rouleau gaffer du panier' }));
    expect(within(basket()).getByRole('heading')).toHaveTextContent('Panier (1)Σ 13');
    expect(screen.queryByText(/consommable\(s\)/)).not.toBeInTheDocument();
  });

  it('gives no mixed-basket hint in sale mode, and confirms without a renter there', async () => {
    const { onSuccess } = renderPane({ kind: 'sale', renter: null });
    fireEvent.click(await card('Talkie festival'));
    fireEvent.click(await card('Rouleau gaffer'));
    expect(screen.queryByText(/deux mouvements/)).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: "✓ VALIDER L'EMPRUNT" }));
    await waitFor(() => expect(onSuccess).toHaveBeenCalledWith('Emprunt validé !', 'Pour '));
  });

  it.each([
    [true, 'Scannez un article pour l\'ajouter'],
    [false, 'Sélectionnez un bénévole puis scannez un outil'],
  ])('says what to do when nothing is found (renter chosen: %s)', async (withRenter, hint) => {
    const { search } = renderPane({ renter: withRenter ? CUISINE : null });
    await card('Talkie festival');
    fireEvent.change(search, { target: { value: '  zzz ' } });
    expect(await screen.findByText('Aucun outil trouvé pour « zzz »')).toBeInTheDocument();
    expect(screen.getByText(hint)).toBeInTheDocument();
    expect(screen.queryByText('Résultats de recherche')).not.toBeInTheDocument();
  });

  it('hands the print targets to the screen, and shows no print buttons when printing is off', async () => {
    const { callbacks } = renderPane();
    await card('Talkie festival');
    fireEvent.click(screen.getByTitle('Impression par lot'));
    expect(callbacks.onBatchPrint).toHaveBeenCalledOnce();
    fireEvent.click(within((await card('Talkie festival')).parentElement as HTMLElement).getByRole('button', { name: 'Imprimer une étiquette' }));
    expect(callbacks.onPrint).toHaveBeenCalledExactlyOnceWith({ uuid: 'item-102', name: 'Talkie festival', code: 'ITM-TLK-002', type: 'item' });

    act(() => useSettingsStore.setState({ printEnabled: false }));
    expect(screen.queryByTitle('Impression par lot')).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Imprimer une étiquette' })).not.toBeInTheDocument();
  });

  it('adds a created item and a created unit to the basket and clears the search', async () => {
    const { callbacks, search } = renderPane();
    fireEvent.change(search, { target: { value: '  Perceuse ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Créer un nouvel outil' }));
    const itemRequest = callbacks.onCreateItem.mock.calls[0][0];
    expect(itemRequest.defaultName).toBe('Perceuse');
    const item: Item = { id: 104, uuid: 'item-104', name: 'Perceuse', code: 'ITM-MOCK-104', quantity: 2, available_quantity: 2, is_consumable: false };
    act(() => itemRequest.onCreated(item));
    expect(search).toHaveValue('');

    fireEvent.change(search, { target: { value: 'Caisse' } });
    fireEvent.click(screen.getByRole('button', { name: 'Créer une variante sérialisée' }));
    const variantRequest = callbacks.onCreateVariant.mock.calls[0][0];
    expect(variantRequest.defaultParentQuery).toBe('Caisse');
    const unit: ItemVariant = { id: 105, uuid: 'variant-105', serial_number: 'SN-9', code: 'ITM-MAG-001-105', is_available: true };
    act(() => variantRequest.onCreated(unit, { id: 101, uuid: 'item-101', name: 'Caisse magasin', code: 'ITM-MAG-001' }));
    expect(search).toHaveValue('');

    expect(within(basket()).getByRole('heading')).toHaveTextContent('Panier (2)');
    expect(within(basket()).getByText('Perceuse')).toBeInTheDocument();
    expect(within(basket()).getByText('Caisse magasin · SN-9')).toBeInTheDocument();
    expect(within(basket()).getByText('SN: SN-9')).toBeInTheDocument();
    // A unit line: quantity 1, the stepper locked.
    expect(screen.getByRole('textbox', { name: 'Quantity for Caisse magasin · SN-9' })).toBeDisabled();
  });

  it('opens the change-code dialog for a result and runs the search again after a change', async () => {
    const { callbacks } = renderPane();
    const handle = vi.spyOn(demoBackend, 'handle');
    const searches = () => handle.mock.calls.filter(([r]) => r.url === '/kiosk/search').length;
    fireEvent.click(within((await card('Caisse magasin')).parentElement as HTMLElement).getByRole('button', { name: 'Modifier le code (code-barres)' }));
    const request = callbacks.onChangeCode.mock.calls[0][0];
    expect(request.target).toEqual({ kind: 'item', itemId: 101, name: 'Caisse magasin', currentCode: 'ITM-MAG-001' });

    demoBackend.handle({ method: 'patch', url: '/items/101', body: { code: 'NEW-001' } }, 'demo');
    const before = searches();
    act(() => request.onUpdated());
    await waitFor(() => expect(searches()).toBe(before + 1));
    expect(await card('Caisse magasin')).toHaveTextContent('NEW-001');
  });
});

describe('CheckoutPane while the service cannot be reached', () => {
  const results = [
    { type: 'item', id: 4, item_id: 4, uuid: 'item-4', name: 'Perceuse', code: 'PER-1', available_quantity: 2, is_consumable: false },
    { type: 'item', id: 7, item_id: 7, uuid: 'item-7', name: 'Gants', code: 'GNT-7', available_quantity: 40, is_consumable: true },
  ];
  let host: FakeHost;
  let reachable: boolean;

  beforeEach(async () => {
    reachable = true;
    const sql = await createFakeSqlService();
    const http = createFakeHttpService(async () => {
      if (!reachable) throw new Error('Connection refused');
      return { status: 200, body: JSON.stringify({ results }) };
    });
    host = installFakeHost({ ...sql.handlers, ...http.handlers });
    setConfigSource(() => ({ apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: 'tok' }));
  });

  afterEach(() => host.uninstall());

  it('searches the items seen online in the local catalogue, marks them offline and adds them without a stock warning', async () => {
    const { search } = renderPane();
    expect(await card('Perceuse')).toHaveTextContent('PerceuseÀ rendrePER-1Dispo : 2');
    await localCatalogue.settled();

    reachable = false;
    fireEvent.change(search, { target: { value: 'perc' } });
    await waitFor(() => expect(screen.queryByRole('button', { name: /^Add Gants to cart/ })).not.toBeInTheDocument(), { timeout: 3000 });
    const drill = await card('Perceuse');
    expect(drill).toHaveTextContent('PerceuseÀ rendrePER-1hors ligne');
    expect(within(drill).getByTitle('Trouvé sans réponse du service : stock inconnu')).toBeInTheDocument();

    // Its stock is unknown (0 as far as the basket knows): no warning for it.
    fireEvent.click(drill);
    expect(within(basket()).getByText('hors ligne')).toBeInTheDocument();
    expect(within(basket()).queryByText(/Stock insuffisant/)).not.toBeInTheDocument();
  });
});
