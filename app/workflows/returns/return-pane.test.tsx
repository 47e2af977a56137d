import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage, initI18n } from '../../i18n/i18n';
import { setConfigSource } from '../../service/api-client';
import { createMovement, returnMovementLines } from '../../service/kiosk-api';
import { loadRenterRentals } from '../../service/movements-api';
import { createKioskQueryClient } from '../../service/query-client';
import type { OpenRental } from '../../service/types';
import { ReturnPane } from './return-pane';
import { useReturnFlow } from './use-return-flow';

let onSuccess: ReturnType<typeof vi.fn<(message: string, subMessage: string) => void>>;
let onManualCode: ReturnType<typeof vi.fn<(code: string) => Promise<void>>>;

function Harness({ renterId, preset }: { renterId: number | null; preset?: OpenRental[] }) {
  const flow = useReturnFlow({ renter: renterId === null ? null : { name: 'Equipe' }, onSuccess });
  return (
    <>
      <button type="button" onClick={() => (preset ? flow.setRentals(preset) : renterId !== null && void flow.loadRentals(renterId))}>
        load
      </button>
      <ReturnPane flow={flow} hasRenter={renterId !== null} onManualCode={onManualCode} />
    </>
  );
}

function show(renterId: number | null, preset?: OpenRental[]) {
  render(
    <QueryClientProvider client={createKioskQueryClient()}>
      <Harness renterId={renterId} preset={preset} />
    </QueryClientProvider>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'load' }));
}

beforeAll(() => {
  initI18n('fr');
});

beforeEach(() => {
  changeLanguage('fr');
  // Setting the demo address seeds a fresh data set for every test.
  setConfigSource(() => ({ apiBaseUrl: 'mock://festival', apiToken: 'demo' }));
  onSuccess = vi.fn();
  onManualCode = vi.fn(async () => undefined);
});

const stepper = (label: string) => ({
  field: () => screen.getByRole('textbox', { name: label }),
  minus: () => screen.getByRole('button', { name: `${label} −` }),
  plus: () => screen.getByRole('button', { name: `${label} +` }),
});

describe('return pane', () => {
  it.each([
    { case: 'no renter', renterId: null, text: 'Choisissez un bénévole ou un emprunt' },
    { case: 'a renter without rentals', renterId: 3, text: 'Aucun emprunt en cours.' },
  ])('shows $case', async ({ renterId, text }) => {
    show(renterId);
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it('returns part of a multi-unit line with bounded counters', async () => {
    await createMovement('rental', 2, [{ item_id: 102, quantity: 3 }, { item_id: 103, quantity: 2 }], 'ongoing');
    show(2);
    const returned = stepper('Rendus : Talkie festival');
    const lost = stepper('Perdus : Talkie festival');
    const kept = stepper('Conservés : Talkie festival');
    await waitFor(() => expect(returned.field()).toHaveValue('3'));
    expect(returned.plus()).toBeDisabled();
    expect(lost.plus()).toBeDisabled();
    expect(kept.plus()).toBeDisabled();

    fireEvent.click(returned.minus());
    fireEvent.click(returned.minus());
    // Units neither returned, lost nor kept stay open too, and the warning counts them.
    expect(screen.getByText("Retour partiel — 2 unités resteront ouvertes sur l'emprunt.")).toBeInTheDocument();
    fireEvent.click(lost.plus());
    fireEvent.click(kept.plus());
    expect([returned.field(), lost.field(), kept.field()].map((f) => (f as HTMLInputElement).value)).toEqual(['1', '1', '1']);
    expect(lost.plus()).toBeDisabled();
    expect(screen.getByText("Retour partiel — 1 unité restera ouverte sur l'emprunt.")).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: '✓ RETOUR PARTIEL' }));
    await waitFor(() => expect(onSuccess).toHaveBeenCalledWith('Retour validé !', 'Pour Equipe'));
    const [after] = await loadRenterRentals(2);
    expect(after?.items.map((line) => [line.name, line.returned_quantity, line.lost_quantity])).toEqual([
      ['Talkie festival', 1, 1],
      ['Rouleau gaffer', 2, 0],
    ]);
  });

  it('takes the second return of a rental from what the first left out', async () => {
    await createMovement('rental', 2, [{ item_id: 101, quantity: 2 }, { item_id: 102, quantity: 3 }], 'ongoing');
    const [rental] = await loadRenterRentals(2);
    const first = [
      { item_id: 101, quantity: 1, lost_quantity: 1, damaged_quantity: 0, sold_quantity: 0, note: null },
      { item_id: 102, quantity: 2, lost_quantity: 0, damaged_quantity: 0, sold_quantity: 0, note: null },
    ];
    await returnMovementLines(rental?.uuid ?? '', first);
    show(2);
    // The caisses are settled; one talkie of three is still out, so it takes the single-unit choice.
    expect(await screen.findByText('Réglé')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: /Talkie festival ×1/ })).toHaveTextContent('déjà rendus ou perdus : 2');
    expect(screen.queryByRole('group', { name: 'Caisse magasin' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Rendu' })).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(screen.getByRole('button', { name: '✓ VALIDER LE RETOUR' }));
    await waitFor(() => expect(onSuccess).toHaveBeenCalledWith('Retour validé !', 'Pour Equipe'));
    // Nothing is left out: the rental is finished, and no longer offered.
    expect(await loadRenterRentals(2)).toEqual([]);
  });

  it.each([
    ['Rendu', true],
    ['Perdu', false],
    ['Conservé', false],
  ])('a single unit marked %s shows the damage note: %s', async (choice, note) => {
    show(1);
    fireEvent.click(await screen.findByRole('button', { name: choice }));
    expect(screen.getByRole('button', { name: choice })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.queryByRole('textbox', { name: 'Note dommage (optionnel)' }) !== null).toBe(note);
    expect(screen.getByRole('button', { name: choice === 'Conservé' ? '✓ RETOUR PARTIEL' : '✓ VALIDER LE RETOUR' })).toBeEnabled();
  });

  it('a consumables-only rental has nothing to return but can be confirmed', async () => {
    await createMovement('consumption', 3, [{ item_id: 103, quantity: 4 }], 'ongoing');
    show(3);
    expect(await screen.findByText('Aucun outil à retourner')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '✓ VALIDER LE RETOUR' }));
    await waitFor(() => expect(onSuccess).toHaveBeenCalledOnce());
  });

  it('lists several rentals, opens one and goes back with cancel', async () => {
    const rentals = [
      { id: 1, uuid: 'a', status: 'ongoing', note: null, expected_return_at: null, created_at: '2026-12-01T10:00:00Z', items: [] },
      {
        id: 2,
        uuid: 'b',
        status: 'overdue',
        note: null,
        expected_return_at: null,
        created_at: '2026-12-02T10:00:00Z',
        items: [
          { item_id: 1, name: 'Scie', quantity: 1, returned_quantity: 0, lost_quantity: 0, is_consumable: false },
          { item_id: 2, name: 'Gants', quantity: 2, returned_quantity: 0, lost_quantity: 0, is_consumable: true },
        ],
      },
    ];
    show(9, rentals);
    expect(screen.getByText("Sélectionnez l'emprunt à retourner :")).toBeInTheDocument();
    expect(screen.getByText('Emprunt #1')).toBeInTheDocument();
    expect(screen.getByText('Scie +1 autres')).toBeInTheDocument();
    expect(screen.getByText('Scie ×1, Gants ×2')).toBeInTheDocument();
    expect(screen.getByText('2 décembre 2026 · 3 unité(s)')).toBeInTheDocument();
    fireEvent.click(screen.getByText('Scie +1 autres'));
    expect(screen.getByRole('button', { name: 'Rendu' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '← Annuler' }));
    expect(screen.getByText('Emprunt #1')).toBeInTheDocument();
  });

  it('hands a typed code to the scan handling and empties the field', async () => {
    show(9, []);
    const field = screen.getByRole('textbox', { name: 'Saisir le code court ou LDR de la fiche…' });
    const find = screen.getByRole('button', { name: 'Trouver par code' });
    expect(find).toBeDisabled();
    fireEvent.change(field, { target: { value: '  ITM-TLK-002 ' } });
    expect(find).toBeEnabled();
    await act(async () => {
      fireEvent.submit(field);
    });
    expect(onManualCode).toHaveBeenCalledWith('ITM-TLK-002');
    expect(field).toHaveValue('');
  });
});
