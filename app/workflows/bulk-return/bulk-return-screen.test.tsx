import { act, screen, waitFor, within } from '@testing-library/react';
import { useSettingsStore } from '../../config/settings-store';
import { playAddedChime, playErrorTone, playSuccessTone } from '../../scanner/feedback-tones';
import { wedgeScan } from '../../scanner/testing/wedge-scan';
import { demoBody, overrideDemo, renderOnRoute, sentRequests, setUpDemoScreenTests } from '../../service/testing/demo-screen';
import type { Movement } from '../../service/types';
import { typeKeys } from '../../scanner/testing/type-keys';
import { useToastStore } from '../../ui/toast';
import { BulkReturnScreen } from './bulk-return-screen';

vi.mock('../../scanner/feedback-tones', () => ({
  playAddedChime: vi.fn(),
  playErrorTone: vi.fn(),
  playSuccessTone: vi.fn(),
}));

function openMovements(): Movement[] {
  return (demoBody({ url: '/movements' }) as { data: Movement[] }).data;
}

/** A second open rental of renter 2 holding the given items. */
function lend(lines: Array<{ item_id: number; quantity: number }>) {
  return demoBody({ method: 'post', url: '/kiosk/movements', body: { kind: 'rental', renter_id: 2, status: 'ongoing', lines } }) as { id: number };
}

const renderBulkReturn = () => renderOnRoute('/bulk-return', <BulkReturnScreen />);

const lineCards = () => within(screen.queryByRole('list', { name: 'Retour groupé' }) ?? document.createElement('ul')).queryAllByRole('listitem');
const card = (name: string) => lineCards().find((li) => within(li).queryByText(name) !== null);
const quantityOf = (name: string) => screen.getByRole('textbox', { name: `Quantity for ${name}` });
const submitButton = () => screen.getByRole('button', { name: /^Retourner \d+ outil\(s\)$/ });
const searchField = () => screen.getByRole<HTMLInputElement>('searchbox', { name: 'Rechercher un outil ou scanner un QR code…' });

setUpDemoScreenTests(() => useSettingsStore.getState().setSoundEnabled(true));

describe('bulk return: building the list', () => {
  it('counts the same tool scanned three times as one line of 3, with a chime each time', async () => {
    renderBulkReturn();
    for (let i = 0; i < 3; i += 1) {
      wedgeScan('ITM-MAG-001');
      await waitFor(() => expect(playAddedChime).toHaveBeenCalledTimes(i + 1));
    }
    await waitFor(() => expect(quantityOf('Caisse magasin')).toHaveValue('3'));
    expect(lineCards()).toHaveLength(1);
    expect(submitButton()).toHaveTextContent('Retourner 1 outil(s)');
  });

  it('adds the item of a scanned serial-numbered unit', async () => {
    overrideDemo((r) =>
      r.url === '/kiosk/scan'
        ? {
            found: true,
            type: 'variant',
            item: { id: 101, uuid: 'item-101', name: 'Caisse magasin', code: 'ITM-MAG-001', quantity: 4, available_quantity: 3, is_consumable: false },
            variant: { id: 900, uuid: 'v-900', serial_number: 'SN-7', code: 'CAISSE-SN-7', is_available: false },
            movement: null,
            renter: null,
          }
        : undefined,
    );
    renderBulkReturn();
    wedgeScan('CAISSE-SN-7');
    expect(await screen.findByText('Caisse magasin')).toBeInTheDocument();
    expect(screen.getByText('ITM-MAG-001')).toBeInTheDocument();
  });

  it.each([
    { case: 'an unrecognised code', code: 'NOPE-1', answer: undefined, message: 'Code non reconnu : NOPE-1' },
    { case: 'a failed lookup', code: 'ITM-MAG-001', answer: new Error('Service injoignable'), message: 'Service injoignable' },
  ])('leaves the list alone after $case, with the error tone', async ({ code, answer, message }) => {
    if (answer) overrideDemo((r) => (r.url === '/kiosk/scan' ? answer : undefined));
    renderBulkReturn();
    wedgeScan(code);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(playErrorTone).toHaveBeenCalledTimes(1);
    expect(playAddedChime).not.toHaveBeenCalled();
    expect(screen.getByText('Scannez des outils pour les ajouter ici.')).toBeInTheDocument();
  });

  it('adds a typed code with Enter or the add button, empties the field, and keeps the add button off for a blank text', async () => {
    const { user } = renderBulkReturn();
    const add = screen.getByRole('button', { name: 'Ajouter' });
    expect(add).toBeDisabled();
    await user.type(searchField(), '   ');
    expect(add).toBeDisabled();
    await user.clear(searchField());
    // A person: Enter well after the last key, so no scanner burst.
    vi.useFakeTimers({ toFake: ['Date'] });
    await user.type(searchField(), 'ITM-TLK-002');
    vi.setSystemTime(Date.now() + 1000);
    await user.keyboard('{Enter}');
    expect(await screen.findByText('Talkie festival')).toBeInTheDocument();
    await waitFor(() => expect(searchField()).toHaveValue(''));
    await waitFor(() => expect(searchField()).toHaveFocus());
    await user.type(searchField(), 'itm-tlk-002');
    await user.click(add);
    await waitFor(() => expect(quantityOf('Talkie festival')).toHaveValue('2'));
    expect(searchField()).toHaveValue('');
  });

  it('counts a tool scanned into the search field, which goes back to what it held; a code naming nothing stays to be searched', async () => {
    renderBulkReturn();
    vi.useFakeTimers({ toFake: ['Date'] });
    typeKeys(searchField(), 'ca', 300);
    vi.setSystemTime(Date.now() + 1000);
    typeKeys(searchField(), 'ITM-MAG-001', 5);
    await waitFor(() => expect(quantityOf('Caisse magasin')).toHaveValue('1'));
    expect(searchField()).toHaveValue('ca');
    vi.setSystemTime(Date.now() + 1000);
    typeKeys(searchField(), 'ss', 5);
    await waitFor(() => expect(searchField()).toHaveValue('cass'));
    expect(playAddedChime).toHaveBeenCalledOnce();
    expect(playErrorTone).not.toHaveBeenCalled();
    expect(useToastStore.getState().toasts).toEqual([]);
    expect(lineCards()).toHaveLength(1);
  });

  it.each([
    { text: 'c', searched: false },
    { text: 'ca', searched: true },
  ])('searches "$text" only from two characters on', async ({ text, searched }) => {
    const { user } = renderBulkReturn();
    await user.type(searchField(), text);
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(sentRequests('/kiosk/search')).toHaveLength(searched ? 1 : 0);
    if (searched) expect(await screen.findByRole('button', { name: /Caisse magasin/ })).toBeInTheDocument();
    else expect(screen.queryByRole('button', { name: /Caisse magasin/ })).not.toBeInTheDocument();
  });

  it('lists an item through its units and adds a picked result as its item, emptying the search', async () => {
    overrideDemo((r) =>
      r.url === '/kiosk/search'
        ? {
            results: [
              { type: 'item', id: 101, item_id: 101, uuid: 'item-101', name: 'Caisse magasin', code: 'ITM-MAG-001' },
              { type: 'variant', id: 900, item_id: 101, uuid: 'v-900', name: 'Caisse magasin — SN-7', code: 'CAISSE-SN-7' },
              { type: 'item', id: 102, item_id: 102, uuid: 'item-102', name: 'Talkie festival', code: 'ITM-TLK-002' },
            ],
          }
        : undefined,
    );
    const { user } = renderBulkReturn();
    await user.type(searchField(), 'ca');
    const unit = await screen.findByRole('button', { name: /Caisse magasin — SN-7/ });
    expect(screen.getByRole('button', { name: /Talkie festival/ })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /^Caisse magasin ITM-MAG-001$/ })).not.toBeInTheDocument();
    await user.click(unit);
    expect(playAddedChime).toHaveBeenCalledTimes(1);
    expect(searchField()).toHaveValue('');
    await user.click(screen.getByRole('button', { name: 'Quantity for Caisse magasin — SN-7 +' }));
    await user.click(submitButton());
    await waitFor(() => expect(sentRequests('/kiosk/bulk-return')).toHaveLength(1));
    expect(sentRequests('/kiosk/bulk-return')[0].body).toEqual({ items: [{ item_id: 101, returned_quantity: 2 }] });
  });

  it('clears the list and its results with "Vider"', async () => {
    const { user } = renderBulkReturn();
    wedgeScan('ITM-MAG-001');
    wedgeScan('ITM-TLK-002');
    await waitFor(() => expect(lineCards()).toHaveLength(2));
    await user.click(screen.getByRole('button', { name: 'Vider' }));
    expect(screen.getByText('Scannez des outils pour les ajouter ici.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Vider' })).not.toBeInTheDocument();
    expect(submitButton()).toBeDisabled();
  });
});

describe('bulk return: submitting', () => {
  it('returns three tools, empties the list, plays the success tone and books them on their rentals', async () => {
    const second = lend([
      { item_id: 102, quantity: 2 },
      { item_id: 103, quantity: 1 },
    ]);
    const { user } = renderBulkReturn();
    for (const code of ['ITM-MAG-001', 'ITM-TLK-002', 'ITM-TLK-002', 'ITM-GAF-003']) wedgeScan(code);
    await waitFor(() => expect(quantityOf('Talkie festival')).toHaveValue('2'));
    await user.click(submitButton());
    expect(await screen.findByText('3 retournés, 0 en échec')).toBeInTheDocument();
    expect(playSuccessTone).toHaveBeenCalledTimes(1);
    expect(playErrorTone).not.toHaveBeenCalled();
    expect(screen.getByText('Scannez des outils pour les ajouter ici.')).toBeInTheDocument();
    const statuses = Object.fromEntries(openMovements().map((m) => [m.id, m.status]));
    expect(statuses).toMatchObject({ 5001: 'finished', [second.id]: 'finished' });
  });

  it('keeps only a tool on no open rental, with a red border, the warning summary and the error tone', async () => {
    const { user } = renderBulkReturn();
    wedgeScan('ITM-MAG-001');
    wedgeScan('ITM-TLK-002');
    await waitFor(() => expect(lineCards()).toHaveLength(2));
    await user.click(submitButton());
    expect(await screen.findByText('1 retournés, 1 en échec')).toBeInTheDocument();
    expect(screen.getByText('1 retournés, 1 en échec').closest('li')).toHaveAttribute('data-kind', 'warning');
    expect(lineCards()).toHaveLength(1);
    expect(card('Talkie festival')).toHaveTextContent('Aucun emprunt ouvert pour cet outil');
    expect(card('Talkie festival')).toHaveAttribute('data-border', 'red');
    expect(playErrorTone).toHaveBeenCalledTimes(1);
    expect(playSuccessTone).not.toHaveBeenCalled();
  });

  it.each([
    { case: 'an error result with a message', result: { status: 'error', message: 'Outil bloqué' }, text: 'Outil bloqué' },
    { case: 'an error result without a message', result: { status: 'error' }, text: 'Erreur' },
    { case: 'no result at all for the line', result: null, text: null },
  ])('keeps a line after $case and counts it as failed', async ({ result, text }) => {
    overrideDemo((r) =>
      r.url === '/kiosk/bulk-return' ? { results: result ? [{ item_id: 101, stock_movement_id: null, ...result }] : [], count: 0 } : undefined,
    );
    const { user } = renderBulkReturn();
    wedgeScan('ITM-MAG-001');
    await screen.findByText('Caisse magasin');
    await user.click(submitButton());
    expect(await screen.findByText('0 retournés, 1 en échec')).toBeInTheDocument();
    expect(lineCards()).toHaveLength(1);
    if (text) expect(card('Caisse magasin')).toHaveTextContent(text);
  });

  it('books nothing of a list that gives back more than is out, and names the line at fault', async () => {
    lend([{ item_id: 102, quantity: 1 }]);
    const { user } = renderBulkReturn();
    for (const code of ['ITM-MAG-001', 'ITM-MAG-001', 'ITM-TLK-002']) wedgeScan(code);
    await waitFor(() => expect(quantityOf('Caisse magasin')).toHaveValue('2'));
    await screen.findByText('Talkie festival');
    await user.click(submitButton());
    const reason = 'Cannot take back 2 × Caisse magasin: only 1 still out on rental #5001.';
    expect(await screen.findByRole('alert')).toHaveTextContent(reason);
    expect(card('Caisse magasin')).toHaveTextContent(reason);
    expect(card('Caisse magasin')).toHaveAttribute('data-border', 'red');
    expect(card('Talkie festival')).not.toHaveTextContent('Cannot');
    expect(openMovements().map((m) => m.status)).toEqual(['ongoing', 'ongoing']);
  });

  it('keeps the list unchanged when the request fails, without any second attempt', async () => {
    overrideDemo((r) => (r.url === '/kiosk/bulk-return' ? new Error('Service injoignable') : undefined));
    const { user } = renderBulkReturn();
    wedgeScan('ITM-MAG-001');
    wedgeScan('ITM-MAG-001');
    await waitFor(() => expect(quantityOf('Caisse magasin')).toHaveValue('2'));
    await user.click(submitButton());
    expect(await screen.findByRole('alert')).toHaveTextContent('Service injoignable');
    expect(quantityOf('Caisse magasin')).toHaveValue('2');
    expect(playErrorTone).toHaveBeenCalledTimes(1);
    await new Promise((resolve) => setTimeout(resolve, 1200));
    expect(sentRequests('/kiosk/bulk-return')).toHaveLength(1);
  });

  it('plays no tone with the sound setting off', async () => {
    useSettingsStore.getState().setSoundEnabled(false);
    const { user } = renderBulkReturn();
    wedgeScan('ITM-MAG-001');
    wedgeScan('NOPE');
    await screen.findByText('Caisse magasin');
    await screen.findByText('Code non reconnu : NOPE');
    await user.click(submitButton());
    await screen.findByText('1 retournés, 0 en échec');
    expect(playAddedChime).not.toHaveBeenCalled();
    expect(playErrorTone).not.toHaveBeenCalled();
    expect(playSuccessTone).not.toHaveBeenCalled();
  });
});

describe('bulk return: a tool open on several rentals', () => {
  function answerAmbiguousUntilChosen(candidates: number[]) {
    overrideDemo((r) => {
      if (r.url !== '/kiosk/bulk-return') return undefined;
      const [entry] = (r.body as { items: Array<{ item_id: number; stock_movement_id?: number }> }).items;
      return entry.stock_movement_id === undefined
        ? { results: [{ item_id: entry.item_id, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: candidates }], count: 1 }
        : { results: [{ item_id: entry.item_id, status: 'returned', stock_movement_id: entry.stock_movement_id }], count: 1 };
    });
  }

  it('asks which rental, and resubmits the tool with the chosen one', async () => {
    const second = lend([{ item_id: 101, quantity: 1 }]);
    answerAmbiguousUntilChosen([5001, second.id]);
    const { user } = renderBulkReturn();
    wedgeScan('ITM-MAG-001');
    await screen.findByText('Caisse magasin');
    await user.click(submitButton());
    expect(await screen.findByText('Plusieurs emprunts ouverts — choisir lequel')).toBeInTheDocument();
    expect(card('Caisse magasin')).toHaveAttribute('data-border', 'amber');

    await user.click(screen.getByRole('button', { name: 'Choisir un emprunt' }));
    const dialog = await screen.findByRole('dialog', { name: 'Quel emprunt clôturer ?' });
    expect(dialog).toHaveAccessibleDescription(
      'Caisse magasin — Cet outil est ouvert sur plusieurs emprunts. Sélectionnez celui que vous voulez clôturer.',
    );
    const choices = await within(dialog).findAllByRole('button', { name: /Emprunt #/ });
    // In the order of the open rentals list: the newer rental first.
    expect(choices.map((b) => b.textContent)).toEqual([
      `Equipe CuisineEmprunt #${second.id} · En cours`,
      'Magasin FestivalEmprunt #5001 · En cours',
    ]);
    await user.click(choices[1]);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(card('Caisse magasin')).toHaveTextContent('Emprunt #5001 sélectionné');
    expect(card('Caisse magasin')).not.toHaveTextContent('Plusieurs emprunts ouverts');

    await user.click(screen.getByRole('button', { name: 'Changer' }));
    await user.click(await screen.findByRole('button', { name: /Equipe Cuisine/ }));
    expect(card('Caisse magasin')).toHaveTextContent(`Emprunt #${second.id} sélectionné`);

    await user.click(submitButton());
    expect(await screen.findByText('1 retournés, 0 en échec')).toBeInTheDocument();
    expect(sentRequests('/kiosk/bulk-return').map((r) => r.body)).toEqual([
      { items: [{ item_id: 101, returned_quantity: 1 }] },
      { items: [{ item_id: 101, returned_quantity: 1, stock_movement_id: second.id }] },
    ]);
  });

  it('says the candidates cannot be loaded when none of them is among the open rentals', async () => {
    answerAmbiguousUntilChosen([9998, 9999]);
    const { user } = renderBulkReturn();
    wedgeScan('ITM-MAG-001');
    await screen.findByText('Caisse magasin');
    await user.click(submitButton());
    await user.click(await screen.findByRole('button', { name: 'Choisir un emprunt' }));
    const dialog = await screen.findByRole('dialog');
    expect(await within(dialog).findByText('Impossible de charger les emprunts candidats')).toBeInTheDocument();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});

describe('bulk return: leaving the screen', () => {
  it('leaves at once with an empty list', async () => {
    const { router } = renderBulkReturn();
    await act(() => router.navigate('/cockpit'));
    expect(screen.getByText('cockpit shown')).toBeInTheDocument();
  });

  it('asks before a listed tool is lost, stays on request and leaves once confirmed', async () => {
    const { user, router } = renderBulkReturn();
    wedgeScan('ITM-MAG-001');
    await screen.findByText('Caisse magasin');

    await act(() => router.navigate('/cockpit'));
    const dialog = await screen.findByRole('dialog', { name: 'Quitter le retour groupé ?' });
    await user.click(within(dialog).getByRole('button', { name: 'Rester ici' }));
    expect(router.state.location.pathname).toBe('/bulk-return');
    expect(screen.getByText('Caisse magasin')).toBeInTheDocument();

    await act(() => router.navigate('/cockpit'));
    await user.click(await screen.findByRole('button', { name: 'Quitter et vider la liste' }));
    expect(await screen.findByText('cockpit shown')).toBeInTheDocument();
  });
});
