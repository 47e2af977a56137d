import { act, screen, waitFor } from '@testing-library/react';
import { changeLanguage } from '../../i18n/i18n';
import { playAddedChime, playErrorTone } from '../../scanner/feedback-tones';
import { wedgeScan } from '../../scanner/testing/wedge-scan';
import { demoBody, overrideDemo, renderOnRoute, sentRequests, setUpDemoScreenTests } from '../../service/testing/demo-screen';
import { useToastStore } from '../../ui/toast';
import { HoldersScreen } from './holders-screen';

vi.mock('../../scanner/feedback-tones', () => ({
  playAddedChime: vi.fn(),
  playErrorTone: vi.fn(),
  playSuccessTone: vi.fn(),
}));

const renderHolders = () => renderOnRoute('/holders', <HoldersScreen />).user;

const searchField = () => screen.getByRole('searchbox', { name: 'Nom ou code…' });

setUpDemoScreenTests();

describe('who holds what', () => {
  it('focuses the search field on opening, so a scan typed into it is found by the text search', async () => {
    const user = renderHolders();
    expect(searchField()).toHaveFocus();
    await user.keyboard('ITM-MAG-001{Enter}');
    expect(await screen.findByRole('heading', { name: 'Caisse magasin' })).toBeInTheDocument();
    expect(await screen.findByText('Magasin Festival')).toBeInTheDocument();
    expect(screen.getByText('×1')).toBeInTheDocument();
  });

  it.each([
    { text: 'caisse', shows: 'the holders of the one match', heading: 'Caisse magasin', results: [] },
    { text: 'ITM', shows: 'every match to pick from', heading: null, results: ['Caisse magasin', 'Talkie festival', 'Rouleau gaffer'] },
  ])('searches "$text" 250 ms after typing and shows $shows', async ({ text, heading, results }) => {
    const user = renderHolders();
    await user.type(searchField(), text);
    if (heading) {
      expect(await screen.findByRole('heading', { name: heading })).toBeInTheDocument();
    } else {
      for (const name of results) expect(await screen.findByRole('button', { name: new RegExp(name) })).toBeInTheDocument();
      await user.click(screen.getByRole('button', { name: /Talkie festival/ }));
      expect(await screen.findByRole('heading', { name: 'Talkie festival' })).toBeInTheDocument();
    }
  });

  it('says that nothing matches a text that finds no item', async () => {
    const user = renderHolders();
    await user.type(searchField(), 'projecteur');
    expect(await screen.findByText('Aucun objet trouvé')).toBeInTheDocument();
    expect(screen.getByText('Vérifiez le nom ou essayez un autre code.')).toBeInTheDocument();
    await user.clear(searchField());
    await waitFor(() => expect(screen.queryByText('Aucun objet trouvé')).not.toBeInTheDocument());
  });

  it('lists the holders of a scanned tool with the added chime', async () => {
    renderHolders();
    wedgeScan('itm-mag-001');
    expect(await screen.findByRole('heading', { name: 'Caisse magasin' })).toBeInTheDocument();
    expect(await screen.findByText('Magasin Festival')).toBeInTheDocument();
    expect(playAddedChime).toHaveBeenCalledTimes(1);
    expect(playErrorTone).not.toHaveBeenCalled();
  });

  it('says so for a tool that nobody holds, even when the service lists rentals without it', async () => {
    renderHolders();
    wedgeScan('ITM-TLK-002');
    expect(await screen.findByText('Aucun emprunt en cours')).toBeInTheDocument();
    expect(screen.getByText('Personne ne détient cet objet actuellement.')).toBeInTheDocument();
    expect(screen.queryByText('Magasin Festival')).not.toBeInTheDocument();
  });

  it('keeps an unknown scanned code in the field and also searches it as text 250 ms later', async () => {
    renderHolders();
    wedgeScan('XYZ-404');
    expect(await screen.findByRole('alert')).toHaveTextContent('Code « XYZ-404 » introuvable');
    expect(playErrorTone).toHaveBeenCalledTimes(1);
    expect(searchField()).toHaveValue('XYZ-404');
    expect(await screen.findByText('Aucun objet trouvé')).toBeInTheDocument();
    expect(sentRequests().some((r) => r.url === '/kiosk/search' && JSON.stringify(r.params).includes('XYZ-404'))).toBe(true);
  });

  it('lists the holders of the item of a scanned serial-numbered unit found by the unit code', async () => {
    overrideDemo((r) =>
      r.url === '/kiosk/scan'
        ? { found: true, type: 'variant', item: null, variant: { id: 900, uuid: 'v-900', serial_number: 'SN-7', code: 'MAG-001', is_available: false }, movement: null, renter: null }
        : undefined,
    );
    renderHolders();
    wedgeScan('SN-7-LABEL');
    expect(await screen.findByRole('heading', { name: 'Caisse magasin' })).toBeInTheDocument();
    expect(playAddedChime).toHaveBeenCalledTimes(1);
    const unitSearch = sentRequests().find((r) => r.url === '/kiosk/search');
    expect(unitSearch?.params).toEqual({ q: 'MAG-001', limit: 5 });
  });

  it('shows a rental without a renter as an unknown volunteer, with its due date in the interface language', async () => {
    demoBody({
      method: 'post',
      url: '/kiosk/movements',
      body: { kind: 'rental', renter_id: null, status: 'ongoing', expected_return_at: '2026-12-24T12:00:00Z', lines: [{ item_id: 102, quantity: 2 }] },
    });
    renderHolders();
    wedgeScan('ITM-TLK-002');
    expect(await screen.findByText('Bénévole inconnu')).toBeInTheDocument();
    expect(screen.getByText('À rendre le 24 déc. 2026')).toBeInTheDocument();
    expect(screen.getByText('×2')).toBeInTheDocument();
    act(() => changeLanguage('en'));
    expect(await screen.findByText('Due on Dec 24, 2026')).toBeInTheDocument();
    expect(screen.getByText('Unknown volunteer')).toBeInTheDocument();
  });

  it('shows a failed holders request and an empty list, and a failed refresh keeps the list', async () => {
    let failMovements = true;
    overrideDemo((r) => (r.url === '/movements' && failMovements ? new Error('Service injoignable') : undefined));
    const user = renderHolders();
    wedgeScan('ITM-MAG-001');
    expect(await screen.findByRole('alert')).toHaveTextContent('Service injoignable');
    expect(await screen.findByText('Aucun emprunt en cours')).toBeInTheDocument();

    failMovements = false;
    await user.click(screen.getByRole('button', { name: 'Rafraîchir' }));
    expect(await screen.findByText('Magasin Festival')).toBeInTheDocument();

    failMovements = true;
    useToastStore.setState({ toasts: [] });
    await user.click(screen.getByRole('button', { name: 'Rafraîchir' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Service injoignable');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Rafraîchir' })).toBeEnabled());
    expect(screen.getAllByText('Magasin Festival')).toHaveLength(1);
  });

  it('goes back to an empty, focused search with "Autre objet"', async () => {
    const user = renderHolders();
    await user.type(searchField(), 'caisse');
    await screen.findByRole('heading', { name: 'Caisse magasin' });
    await user.click(screen.getByRole('button', { name: 'Autre objet' }));
    expect(searchField()).toHaveValue('');
    expect(searchField()).toHaveFocus();
    expect(screen.queryByText('Aucun objet trouvé')).not.toBeInTheDocument();
  });
});
