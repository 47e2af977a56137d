import { QueryClientProvider } from '@tanstack/react-query';
import { AxiosError, AxiosHeaders } from 'axios';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore, DEFAULT_SETTINGS } from '../../config/settings-store';
import { WORK_STORAGE_KEY } from '../../config/storage-keys';
import { changeLanguage, initI18n } from '../../i18n/i18n';
import { setConfigSource } from '../../service/api-client';
import * as kioskApi from '../../service/kiosk-api';
import { createMovement } from '../../service/kiosk-api';
import { createKioskQueryClient } from '../../service/query-client';
import type { Item, ItemVariant, Renter, ScanResult } from '../../service/types';
import { useToastStore } from '../../ui/toast';
import { Toaster } from '../../ui/toaster';
import { useActivityStore } from '../rentals/activity-store';
import * as tones from '../../scanner/feedback-tones';
import { typeKeys } from '../../scanner/testing/type-keys';
import { CockpitScreen } from './cockpit-screen';

vi.setConfig({ testTimeout: 20_000 });

vi.mock('../../scanner/feedback-tones', () => ({ playAddedChime: vi.fn(), playErrorTone: vi.fn(), playSuccessTone: vi.fn(), playTone: vi.fn() }));

const talkie: Item = { id: 102, uuid: 'item-102', name: 'Talkie festival', code: 'ITM-TLK-002', quantity: 12, available_quantity: 12, is_consumable: false };
const unit: ItemVariant = { id: 900, uuid: 'var-900', serial_number: 'SN-7', code: 'TLK-SN-7', is_available: true };
const scene: Renter = { id: 3, uuid: 'renter-3', name: 'Equipe Scene' };

function stubScan(reply: Partial<ScanResult>) {
  return vi.spyOn(kioskApi, 'scanCode').mockResolvedValue({ found: true, item: null, variant: null, movement: null, renter: null, ...reply });
}

/** A keyboard-wedge burst: characters a few ms apart, then Enter. */
function scan(code: string) {
  for (const key of code) fireEvent.keyDown(window, { key });
  fireEvent.keyDown(window, { key: 'Enter' });
}

function renderCockpit() {
  const client = createKioskQueryClient();
  return render(
    <QueryClientProvider client={client}>
      <CockpitScreen />
      <Toaster />
    </QueryClientProvider>,
  );
}

function notices() {
  return useToastStore.getState().toasts.map((t) => `${t.kind}: ${t.message}`);
}

const tab = (name: RegExp | string) => screen.getByRole('tab', { name });
const rentalTab = () => tab(/^Location\s*\d*$/);

async function pickRenter(query: string, name: string) {
  fireEvent.change(screen.getByRole('textbox', { name: 'Nom ou prénom du bénévole' }), { target: { value: query } });
  const header = document.querySelector('header') as HTMLElement;
  fireEvent.click(await within(header).findByRole('button', { name: new RegExp(name) }, { timeout: 4000 }));
}

beforeAll(() => {
  initI18n('fr');
});

beforeEach(() => {
  vi.clearAllMocks();
  changeLanguage('fr');
  setConfigSource(() => ({ apiBaseUrl: 'mock://festival', apiToken: 'demo' }));
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
  useToastStore.setState({ toasts: [] });
  useActivityStore.setState({ entries: [] });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('scan handling', () => {
  it('adds a scanned item with the chime and a print action', async () => {
    renderCockpit();
    act(() => scan('ITM-TLK-002'));
    await waitFor(() => expect(notices()).toContain('success: Talkie festival ajouté au panier'));
    expect(tones.playAddedChime).toHaveBeenCalled();
    // The tab counts follow a frame after the basket.
    await waitFor(() => expect(rentalTab()).toHaveTextContent('1'));
    fireEvent.click(screen.getByRole('button', { name: 'Imprimer' }));
    expect(await screen.findByRole('dialog', { name: 'Imprimer une étiquette' })).toBeInTheDocument();
  });

  it.each([
    ['an unknown code', () => stubScan({ found: false }), 'warning: Code non reconnu : xx-1', 'playErrorTone'],
    ['a failed request', () => vi.spyOn(kioskApi, 'scanCode').mockRejectedValue(new Error('')), 'error: Erreur lors du scan', 'playErrorTone'],
  ] as const)('%s leaves the cockpit unchanged', async (_case, arrange, notice, tone) => {
    arrange();
    renderCockpit();
    act(() => scan('xx-1'));
    await waitFor(() => expect(notices()).toEqual([notice]));
    expect(tones[tone]).toHaveBeenCalled();
    expect(rentalTab()).toHaveTextContent(/^Location$/);
  });

  it('refuses the same unit twice', async () => {
    stubScan({ item: talkie, variant: unit });
    renderCockpit();
    act(() => scan('TLK-SN-7'));
    await waitFor(() => expect(notices()).toEqual(['success: Talkie festival ajouté au panier']));
    // Past the basket's double-delivery window.
    await new Promise((r) => setTimeout(r, 300));
    act(() => scan('TLK-SN-7'));
    await waitFor(() => expect(notices()).toContain('info: Cet exemplaire est déjà dans le panier'));
    expect(tones.playErrorTone).toHaveBeenCalledOnce();
    expect(rentalTab()).toHaveTextContent('1');
  });

  it.each([
    ['rental', 12, 'adds it'],
    ['rental', 0, 'opens the holder'],
    ['sale', 12, 'opens the holder'],
  ] as const)('a held item in %s mode with stock %d %s', async (mode, stock, outcome) => {
    stubScan({ item: { ...talkie, available_quantity: stock }, movement: { id: 5001 }, renter: scene, active_movements: [] });
    renderCockpit();
    fireEvent.click(tab(mode === 'sale' ? 'Vente' : 'Location'));
    act(() => scan('ITM-TLK-002'));
    if (outcome === 'adds it') {
      await waitFor(() => expect(notices()).toEqual(['success: Talkie festival ajouté au panier']));
      return;
    }
    await waitFor(() => expect(notices()).toEqual(['info: Talkie festival — emprunté par Equipe Scene']));
    expect(tones.playSuccessTone).toHaveBeenCalled();
    expect(tab('Retour')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('Equipe Scene')).toBeInTheDocument();
    expect(await screen.findByText('Aucun emprunt en cours.')).toBeInTheDocument();
  });

  it('names the other holders for 6 seconds', async () => {
    stubScan({
      item: { ...talkie, available_quantity: 0 },
      movement: { id: 1 },
      renter: scene,
      active_movements: [
        { renter: { id: 3, name: 'Equipe Scene' }, remaining_quantity: 1 },
        { renter: { id: 1, name: 'Magasin Festival' }, remaining_quantity: 2 },
        { renter: { id: 2, name: 'Equipe Cuisine' }, remaining_quantity: 1 },
      ],
    });
    renderCockpit();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    act(() => scan('ITM-TLK-002'));
    const text = 'info: Talkie festival is also held by: Magasin Festival (2), Equipe Cuisine (1)';
    await waitFor(() => expect(notices()).toEqual([text]));
    act(() => vi.advanceTimersByTime(5900));
    expect(notices()).toEqual([text]);
    act(() => vi.advanceTimersByTime(200));
    expect(notices()).toEqual([]);
  });

  it.each([
    ['sale', 'Vente', 'success: Talkie festival ajouté au panier'],
    ['return', 'Retour', "warning: Cet outil n'est pas emprunté : ajouté à un nouvel emprunt"],
  ])('a scan in %s mode of a tool nobody holds switches to rental and says so', async (_mode, name, notice) => {
    renderCockpit();
    fireEvent.click(tab(name));
    act(() => scan('ITM-TLK-002'));
    await waitFor(() => expect(rentalTab()).toHaveAttribute('aria-selected', 'true'));
    expect(notices()).toEqual([notice]);
  });
});

describe('renter badges', () => {
  const header = () => document.querySelector('header') as HTMLElement;
  const shownRenter = () => within(header()).queryByRole('button', { name: 'Changer' }) && header().textContent;

  it.each([
    ['Location', () => expect(screen.getByText('Panier (0)')).toBeInTheDocument()],
    ['Vente', () => expect(screen.getByText('Panier (0)')).toBeInTheDocument()],
    // Its one rental opens at once, as after a held item's scan.
    ['Retour', async () => expect(await screen.findByRole('button', { name: '✓ VALIDER LE RETOUR' })).toBeInTheDocument()],
    ['Location et retour', async () => expect(await screen.findByRole('button', { name: 'Valider la session' })).toBeInTheDocument()],
  ])('a badge scanned in %s mode selects its renter and keeps the mode', async (mode, shows) => {
    renderCockpit();
    fireEvent.click(tab(mode === 'Location' ? rentalTab().textContent ?? '' : mode));
    act(() => scan('LDR:1:c:renter-1'));
    await waitFor(() => expect(shownRenter()).toContain('Magasin Festival'));
    expect(tab(mode === 'Location' ? /^Location$/ : mode)).toHaveAttribute('aria-selected', 'true');
    await shows();
    expect(tones.playSuccessTone).toHaveBeenCalledOnce();
  });

  it("the same badge again changes nothing; another renter's badge starts afresh", async () => {
    renderCockpit();
    act(() => scan('LDR:1:c:renter-2'));
    await waitFor(() => expect(shownRenter()).toContain('Equipe Cuisine'));
    act(() => scan('ITM-TLK-002'));
    await waitFor(() => expect(screen.getByText('Panier (1)')).toBeInTheDocument());
    act(() => scan('ldr;1;c;RENTER-2'));
    await waitFor(() => expect(tones.playSuccessTone).toHaveBeenCalledTimes(2));
    expect(screen.getByText('Panier (1)')).toBeInTheDocument();
    act(() => scan('LDR:1:c:renter-3'));
    await waitFor(() => expect(shownRenter()).toContain('Equipe Scene'));
    expect(screen.getByText('Panier (0)')).toBeInTheDocument();
  });

  it('an unknown badge changes nothing and says to search by name', async () => {
    renderCockpit();
    act(() => scan('LDR:1:c:renter-99'));
    await waitFor(() => expect(notices()).toEqual(['error: Badge inconnu sur ce kiosque : cherchez le nom']));
    expect(tones.playErrorTone).toHaveBeenCalledOnce();
    expect(screen.getByRole('textbox', { name: 'Nom ou prénom du bénévole' })).toHaveValue('');
  });
});

describe('scans typed into the item search field', () => {
  const searchField = () => screen.getByRole<HTMLInputElement>('textbox', { name: 'Recherche ou scan' });

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_700_000_000_000);
  });

  it('a burst that names an item adds it as a scan does, and the field goes back to what it held', async () => {
    renderCockpit();
    typeKeys(searchField(), 'ta', 300);
    vi.setSystemTime(Date.now() + 1000);
    expect(typeKeys(searchField(), 'ITM-MAG-001', 5)).toBe(false);
    await waitFor(() => expect(notices()).toEqual(['success: Caisse magasin ajouté au panier']));
    expect(tones.playAddedChime).toHaveBeenCalledOnce();
    expect(searchField()).toHaveValue('ta');
  });

  it('a burst that names nothing stays in the field to be searched, silently', async () => {
    const scanned = vi.spyOn(kioskApi, 'scanCode');
    renderCockpit();
    typeKeys(searchField(), 'talkie', 5);
    await waitFor(() => expect(scanned).toHaveBeenCalledOnce());
    await waitFor(() => expect(searchField()).toHaveValue('talkie'));
    expect(await screen.findByRole('button', { name: /^Add Talkie festival to cart/ })).toBeInTheDocument();
    expect(notices()).toEqual([]);
    expect(tones.playErrorTone).not.toHaveBeenCalled();
  });

  it('a badge burst selects its renter', async () => {
    renderCockpit();
    typeKeys(searchField(), 'LDR:1:c:renter-3', 5);
    await waitFor(() => expect((document.querySelector('header') as HTMLElement).textContent).toContain('Equipe Scene'));
    expect(searchField()).toHaveValue('');
  });

  it('typing by hand still searches, Enter included, however quick the last keys', async () => {
    const scanned = vi.spyOn(kioskApi, 'scanCode');
    renderCockpit();
    expect(typeKeys(searchField(), 'ITM-MAG-0', 150)).toBe(true);
    expect(typeKeys(searchField(), '01', 20)).toBe(true);
    expect(searchField()).toHaveValue('ITM-MAG-001');
    expect(await screen.findByRole('button', { name: /^Add Caisse magasin to cart/ })).toBeInTheDocument();
    expect(scanned).not.toHaveBeenCalled();
  });
});

describe('modes', () => {
  it('falls back to rental when the shown mode is switched off', () => {
    renderCockpit();
    fireEvent.click(tab('Vente'));
    act(() => useSettingsStore.getState().setShowSaleMode(false));
    expect(screen.queryByRole('tab', { name: 'Vente' })).not.toBeInTheDocument();
    expect(rentalTab()).toHaveAttribute('aria-selected', 'true');
  });

  it.each([
    [{ showSaleMode: true, showConsumptionMode: false }, ['Location', 'Vente', 'Retour', 'Location et retour']],
    [{ showSaleMode: false, showConsumptionMode: true }, ['Location', 'Retour', 'Location et retour', 'Consommation']],
  ])('shows the tabs of %o', (settings, names) => {
    useSettingsStore.setState(settings);
    renderCockpit();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(names);
  });
});

describe('renter and rentals', () => {
  it('picking a renter loads their rentals, shows the badge and the label button', async () => {
    renderCockpit();
    await pickRenter('Magasin', 'Magasin Festival');
    expect(await screen.findByText('1 emprunt en cours')).toBeInTheDocument();
    await waitFor(() => expect(tab(/Retour/)).toHaveTextContent('1'));
    fireEvent.click(screen.getByRole('button', { name: 'Étiquette bénévole' }));
    expect(await screen.findByRole('dialog', { name: 'Imprimer étiquette bénévole' })).toBeInTheDocument();
  });

  it('picking an open rental in the side panel opens its return', async () => {
    renderCockpit();
    const panel = screen.getByRole('complementary');
    fireEvent.click(await within(panel).findByText('Magasin Festival'));
    expect(tab(/Retour/)).toHaveAttribute('aria-selected', 'true');
    expect(await screen.findByRole('button', { name: 'Rendu' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'Changer' })).toBeInTheDocument();
  });

  it('narrow windows open the open rentals and the activity in a drawer that a pick closes', async () => {
    vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener: () => undefined, removeEventListener: () => undefined }));
    renderCockpit();
    expect(screen.queryByRole('complementary')).not.toBeInTheDocument();
    fireEvent.click(await screen.findByRole('button', { name: /Emprunts ouverts/ }));
    const drawer = await screen.findByRole('dialog', { name: 'Emprunts ouverts' });
    expect(within(drawer).getByRole('heading', { name: 'Activité récente' })).toBeInTheDocument();
    fireEvent.click(await within(drawer).findByText('Magasin Festival'));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(tab(/Retour/)).toHaveAttribute('aria-selected', 'true');
    vi.unstubAllGlobals();
  });
});

describe('success overlay', () => {
  async function confirmCheckout() {
    await pickRenter('Cuisine', 'Equipe Cuisine');
    fireEvent.click(rentalTab());
    act(() => scan('ITM-TLK-002'));
    await waitFor(() => expect(rentalTab()).toHaveTextContent('1'));
    fireEvent.click(screen.getByRole('button', { name: "✓ VALIDER L'EMPRUNT" }));
    return screen.findByText('Emprunt validé !');
  }

  it.each([
    ['by itself after 3 s', async () => act(() => vi.advanceTimersByTime(3000))],
    ['on Enter', () => userEvent.keyboard('{Enter}')],
    ['on Space', () => userEvent.keyboard(' ')],
    ['on a click', async () => fireEvent.click(screen.getByRole('button', { name: /Emprunt validé/ }))],
  ])('closes %s and leaves an empty cockpit', async (_case, close) => {
    renderCockpit();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await confirmCheckout();
    expect(screen.getByText('Pour Equipe Cuisine')).toBeInTheDocument();
    await close();
    await waitFor(() => expect(screen.getByRole('textbox', { name: 'Nom ou prénom du bénévole' })).toBeInTheDocument());
    expect(rentalTab()).toHaveTextContent(/^Location$/);
    expect(useActivityStore.getState().entries[0]?.label).toBe('Emprunt — Equipe Cuisine');
  });

  it('a scan during the overlay closes it and lands on the fresh cockpit', async () => {
    renderCockpit();
    await confirmCheckout();
    act(() => scan('ITM-MAG-001'));
    expect(screen.queryByText('Emprunt validé !')).not.toBeInTheDocument();
    await waitFor(() => expect(notices()).toContain('success: Caisse magasin ajouté au panier'));
    // One line: the finished basket was cleared before the scan landed.
    await waitFor(() => expect(rentalTab()).toHaveTextContent('1'));
    expect(screen.getByText('Panier (1)')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'Nom ou prénom du bénévole' })).toBeInTheDocument();
  });
});

describe('session', () => {
  function refusal(message: string) {
    return new AxiosError(message, 'ERR_BAD_REQUEST', undefined, undefined, {
      status: 422,
      statusText: 'Unprocessable',
      data: { message },
      headers: {},
      config: { headers: new AxiosHeaders() },
    });
  }

  /** A scan that adds switches to rental mode, so the basket is filled first. */
  async function openSession(renterQuery: string, renterName: string, withBasket: boolean) {
    renderCockpit();
    await pickRenter(renterQuery, renterName);
    if (withBasket) {
      act(() => scan('ITM-TLK-002'));
      await waitFor(() => expect(rentalTab()).toHaveTextContent('1'));
    }
    fireEvent.click(tab('Location et retour'));
  }

  it('asks for a renter first, in the kiosk language', () => {
    changeLanguage('en');
    renderCockpit();
    fireEvent.click(tab('Rental & return'));
    expect(screen.getByText('Select a volunteer to start a session.')).toBeInTheDocument();
  });

  it('one submit posts the return and the checkout', async () => {
    const returned = vi.spyOn(kioskApi, 'returnMovementLines');
    const created = vi.spyOn(kioskApi, 'createMovement');
    await openSession('Magasin', 'Magasin Festival', true);
    const returns = screen.getByRole('region', { name: 'Articles à retourner' });
    expect(await within(returns).findByRole('button', { name: 'Rendu' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Valider la session' }));
    await screen.findByRole('button', { name: /validé/ });
    expect(returned).toHaveBeenCalledOnce();
    expect(returned.mock.calls[0]?.slice(0, 2)).toEqual(['mov-5001', [expect.objectContaining({ item_id: 101, quantity: 1 })]]);
    expect(created).toHaveBeenCalledOnce();
    expect(created.mock.calls[0]?.slice(0, 3)).toEqual(['rental', 1, [{ item_id: 102, quantity: 1 }]]);
  });

  it.each([
    ['only a basket', false, true],
    ['only a rental', true, false],
  ])('with %s posts only that half', async (_case, withRental, withBasket) => {
    const returned = vi.spyOn(kioskApi, 'returnMovementLines');
    const created = vi.spyOn(kioskApi, 'createMovement');
    await openSession(withRental ? 'Magasin' : 'Cuisine', withRental ? 'Magasin Festival' : 'Equipe Cuisine', withBasket);
    if (withRental) await screen.findByRole('button', { name: 'Rendu' });
    fireEvent.click(screen.getByRole('button', { name: 'Valider la session' }));
    await screen.findByRole('button', { name: /validé/ });
    expect(returned).toHaveBeenCalledTimes(withRental ? 1 : 0);
    expect(created).toHaveBeenCalledTimes(withBasket ? 1 : 0);
  });

  it('keeps the refused half with its renter when the other half went through', async () => {
    vi.spyOn(kioskApi, 'returnMovementLines').mockRejectedValue(refusal('Retour refusé'));
    await openSession('Magasin', 'Magasin Festival', true);
    await screen.findByRole('button', { name: 'Rendu' });
    fireEvent.click(screen.getByRole('button', { name: 'Valider la session' }));
    await waitFor(() => expect(notices()).toContain('error: Une partie de la session n’a pas pu être validée.'), { timeout: 5000 });
    expect(notices()).toContain('error: Retour refusé');
    fireEvent.click(await screen.findByRole('button', { name: /Emprunt validé/ }));
    const header = document.querySelector('header') as HTMLElement;
    expect(within(header).getByText('Magasin Festival')).toBeInTheDocument();
    expect(within(header).getByRole('button', { name: 'Changer' })).toBeInTheDocument();
    expect(await screen.findByRole('button', { name: 'Rendu' })).toBeInTheDocument();
    expect(screen.getByText('Panier (0)')).toBeInTheDocument();
  });

  it('filters the rentals by line name or uuid, case aside', async () => {
    await createMovement('rental', 1, [{ item_id: 102, quantity: 2 }], 'ongoing');
    await openSession('Magasin', 'Magasin Festival', false);
    const returns = screen.getByRole('region', { name: 'Articles à retourner' });
    await within(returns).findByText('Caisse magasin');
    const filter = screen.getByRole('searchbox', { name: 'Filtrer les retours par mot-clef…' });
    fireEvent.change(filter, { target: { value: '  TALKIE ' } });
    expect(within(returns).queryByText('Caisse magasin')).not.toBeInTheDocument();
    expect(within(returns).getByText('Talkie festival')).toBeInTheDocument();
    fireEvent.change(filter, { target: { value: 'mov-5001' } });
    expect(within(returns).getByText('Caisse magasin')).toBeInTheDocument();
    expect(within(returns).queryByText('Talkie festival')).not.toBeInTheDocument();
  });
});

describe('idle reset', () => {
  it('clears the renter and the basket after the set minutes without input', async () => {
    useSettingsStore.setState({ autoLogoutMinutes: 1 });
    renderCockpit();
    await pickRenter('Cuisine', 'Equipe Cuisine');
    vi.useFakeTimers({ shouldAdvanceTime: true });
    act(() => scan('ITM-TLK-002'));
    await waitFor(() => expect(rentalTab()).toHaveTextContent('1'));
    act(() => vi.advanceTimersByTime(30_000));
    expect(screen.getByText('Aucune activité — le cockpit sera vidé dans 30 s.')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(30_000));
    expect(screen.getByRole('textbox', { name: 'Nom ou prénom du bénévole' })).toBeInTheDocument();
    await waitFor(() => expect(rentalTab()).toHaveTextContent(/^Location$/));
    expect(screen.queryByText(/le cockpit sera vidé/)).not.toBeInTheDocument();
    expect(localStorage.getItem(WORK_STORAGE_KEY)).toBeNull();
  });
});

describe('work kept across a reload', () => {
  /** The page's web process ends: the stored entry stays as written, and a fresh cockpit starts. */
  function reload(rendered: ReturnType<typeof renderCockpit>) {
    const entry = localStorage.getItem(WORK_STORAGE_KEY);
    rendered.unmount();
    if (entry !== null) localStorage.setItem(WORK_STORAGE_KEY, entry);
    return renderCockpit();
  }

  async function startWork() {
    const rendered = renderCockpit();
    await pickRenter('Magasin', 'Magasin Festival');
    act(() => scan('ITM-TLK-002'));
    await waitFor(() => expect(rentalTab()).toHaveTextContent('1'));
    return rendered;
  }

  it('brings back the renter with their rentals, the tab and the basket', async () => {
    const rendered = await startWork();
    fireEvent.click(tab('Vente'));
    reload(rendered);
    expect(tab('Vente')).toHaveAttribute('aria-selected', 'true');
    expect(rentalTab()).toHaveTextContent('1');
    expect(screen.getByText('Talkie festival')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Changer' })).toBeInTheDocument();
    expect(await screen.findByText('1 emprunt en cours')).toBeInTheDocument();
  });

  it.each([
    ['a confirmed posting, while its overlay still shows', () => fireEvent.click(screen.getByRole('button', { name: "✓ VALIDER L'EMPRUNT" }))],
    ['the renter cleared', () => fireEvent.click(screen.getByRole('button', { name: 'Changer' }))],
  ])('lets it go after %s', async (_case, finish) => {
    const rendered = await startWork();
    expect(localStorage.getItem(WORK_STORAGE_KEY)).not.toBeNull();
    finish();
    await waitFor(() => expect(localStorage.getItem(WORK_STORAGE_KEY)).toBeNull());
    reload(rendered);
    expect(rentalTab()).toHaveTextContent(/^Location$/);
    expect(screen.getByRole('textbox', { name: 'Nom ou prénom du bénévole' })).toBeInTheDocument();
  });
});

describe('dialogs', () => {
  it('a created item goes into the basket and its label dialog opens', async () => {
    renderCockpit();
    fireEvent.click(screen.getByRole('button', { name: 'Créer un nouvel outil' }));
    const create = await screen.findByRole('dialog', { name: 'Créer un nouvel outil' });
    fireEvent.change(within(create).getByRole('textbox', { name: /Nom/ }), { target: { value: 'Escabeau' } });
    fireEvent.click(within(create).getByRole('button', { name: "Créer l'outil" }));
    expect(await screen.findByRole('dialog', { name: 'Imprimer une étiquette' })).toBeInTheDocument();
    expect(screen.queryByRole('dialog', { name: 'Créer un nouvel outil' })).not.toBeInTheDocument();
    // The open dialog hides the rest of the page from the accessibility tree.
    await waitFor(() => expect(screen.getByRole('tab', { name: /^Location\s*\d*$/, hidden: true })).toHaveTextContent('1'));
  });
});

