import { QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ComponentProps } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage, initI18n } from '../../i18n/i18n';
import { offlineQueue, type QueuedRequest } from '../../service/offline/offline-queue';
import { createKioskQueryClient } from '../../service/query-client';
import type { WorkSummary } from '../../service/work-summary';
import { ConnectionIndicator } from './connection-indicator';

type Props = ComponentProps<typeof ConnectionIndicator>;

const base: Props = {
  status: 'online',
  pendingCount: 0,
  conflictCount: 0,
  failedCount: 0,
  canSyncNow: false,
  isSyncing: false,
  onSyncNow: () => {},
};

const STORED_AT = Date.UTC(2026, 6, 14, 9, 30);

function queued(id: string, extra: Partial<QueuedRequest> = {}): QueuedRequest {
  return {
    id,
    url: `/kiosk/movements/${id}/return-lines`,
    method: 'POST',
    timestamp: STORED_AT,
    retryCount: 0,
    maxRetries: 3,
    status: 'conflict',
    error: null,
    ...extra,
  };
}

function renderIndicator(props: Partial<Props> = {}) {
  const client = createKioskQueryClient();
  return render(
    <QueryClientProvider client={client}>
      <ConnectionIndicator {...base} {...props} />
    </QueryClientProvider>,
  );
}

let conflicts: QueuedRequest[];
let failed: QueuedRequest[];

beforeEach(() => {
  initI18n('fr');
  changeLanguage('fr');
  conflicts = [];
  failed = [];
  vi.spyOn(offlineQueue, 'getConflicts').mockImplementation(async () => conflicts);
  vi.spyOn(offlineQueue, 'getFailed').mockImplementation(async () => failed);
});

describe('indicator', () => {
  it.each([
    [{ status: 'online' }, 'En ligne', 'bg-emerald-500'],
    [{ status: 'pending', pendingCount: 1 }, '1 opération en attente', 'bg-amber-400'],
    [{ status: 'pending', pendingCount: 2 }, '2 opérations en attente', 'bg-amber-400'],
    [{ status: 'offline', pendingCount: 2 }, 'Hors ligne', 'bg-red-500'],
  ] as const)('%o shows "%s" beside a dot of its colour', (props, label, colour) => {
    const { container } = renderIndicator(props);
    expect(screen.getByText(label)).toBeInTheDocument();
    expect(container.querySelector(`.${colour}`)).not.toBeNull();
  });

  it.each([
    [2, '2 opérations en attente'],
    [0, null],
  ] as const)('offline with %i queued writes names them beside "Hors ligne"', (pendingCount, waiting) => {
    renderIndicator({ status: 'offline', pendingCount });
    expect(screen.getByText('Hors ligne')).toBeInTheDocument();
    expect(screen.queryByText(/en attente/)?.textContent ?? null).toBe(waiting);
  });

  it('opens nothing without conflicts or failed writes', () => {
    renderIndicator();
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('shows the sync button while a sync is possible, busy while it runs', async () => {
    const onSyncNow = vi.fn();
    const { rerender } = renderIndicator({ status: 'pending', pendingCount: 2, canSyncNow: true, onSyncNow });
    await userEvent.click(screen.getByRole('button', { name: 'Synchroniser' }));
    expect(onSyncNow).toHaveBeenCalledTimes(1);
    rerender(
      <QueryClientProvider client={createKioskQueryClient()}>
        <ConnectionIndicator {...base} status="pending" pendingCount={2} isSyncing onSyncNow={onSyncNow} />
      </QueryClientProvider>,
    );
    expect(screen.getByRole('button', { name: 'Synchronisation...' })).toBeDisabled();
  });

  it('counts conflicts in a badge and failed writes in red; either opens the panel', async () => {
    conflicts = [queued('a')];
    renderIndicator({ conflictCount: 2, failedCount: 1 });
    expect(screen.getByText('2 conflits')).toBeInTheDocument();
    expect(screen.getByText('1 écriture non envoyée')).toHaveClass('bg-red-600');
    await userEvent.click(screen.getByRole('button', { name: /2 conflits/ }));
    expect(await screen.findByRole('dialog', { name: 'Conflits de synchronisation' })).toBeInTheDocument();
  });
});

describe('conflicts panel', () => {
  async function openPanel(props: Partial<Props> = { conflictCount: 1 }) {
    renderIndicator(props);
    await userEvent.click(screen.getByRole('button', { name: /conflit|conflict|non envoyée/ }));
    return screen.findByRole('dialog');
  }

  it('tells each conflict oldest first as a volunteer knows it, then the reason, with the request under details', async () => {
    const summary: WorkSummary = {
      kind: 'return',
      renterName: 'Equipe Cuisine',
      lines: [
        { name: 'Caisse magasin', quantity: 1, lost: 1 },
        { name: 'Talkie festival', quantity: 2 },
        { name: 'Rouleau gaffer', quantity: 0 },
      ],
    };
    conflicts = [
      queued('a', { summary, conflictData: { conflictReason: 'Cannot take back 2 × Caisse magasin.', status: 422 } }),
      // Stored before writes had a summary: told from its path and body.
      queued('b', { error: 'Server error', timestamp: STORED_AT + 60_000, data: { lines: [{ item_id: 102, quantity: 2, lost_quantity: 0 }] } }),
    ];
    const dialog = await openPanel();
    const cards = await within(dialog).findAllByRole('listitem');
    expect(cards.map((c) => c.firstElementChild?.textContent)).toEqual(['Retour pour Equipe Cuisine', 'Retour']);
    expect(within(cards[0]).getByText('Caisse magasin ×1 (1 perdu), Talkie festival ×2')).toBeInTheDocument();
    expect(within(cards[1]).getByText('Article #102 ×2')).toBeInTheDocument();
    expect(within(cards[0]).getByText(`Faite le ${new Date(STORED_AT).toLocaleString('fr-CH')}`)).toBeInTheDocument();
    expect(within(cards[0]).getByText('Cannot take back 2 × Caisse magasin.')).toHaveClass('text-amber-800');
    expect(within(cards[1]).getByText('Server error')).toHaveClass('text-red-700');
    const details = within(cards[0]).getByText('Détails').closest('details');
    expect(details?.open).toBe(false);
    expect(details?.textContent).toContain('POST /kiosk/movements/a/return-lines');
    expect(within(cards[0]).getAllByRole('button').map((b) => b.textContent)).toEqual(['Garder local', 'Garder serveur', 'Annuler']);
    expect(within(dialog).getByText('Résolvez les conflits détectés lors de l’opération.')).toBeInTheDocument();
  });

  it('says when there is no conflict', async () => {
    const dialog = await openPanel();
    expect(await within(dialog).findByText('Aucun conflit en attente.')).toBeInTheDocument();
  });

  it('keeps the French description and tells the rest in English, with the en-US date', async () => {
    changeLanguage('en');
    conflicts = [queued('a', { summary: { kind: 'rental', renterName: 'Equipe Scene', lines: [{ name: 'Talkie festival', quantity: 3 }] } })];
    const dialog = await openPanel();
    expect(await within(dialog).findByText(`Made on ${new Date(STORED_AT).toLocaleString('en-US')}`)).toBeInTheDocument();
    expect(within(dialog).getByText('Rental for Equipe Scene')).toBeInTheDocument();
    expect(within(dialog).getByText('Details')).toBeInTheDocument();
    expect(within(dialog).getByText('Résolvez les conflits détectés lors de l’opération.')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Keep local' })).toBeInTheDocument();
  });

  it.each([
    ['Garder local', 'use-local'],
    ['Garder serveur', 'use-server'],
    ['Annuler', 'cancel'],
  ] as const)('"%s" resolves with %s; the last card closes the panel', async (label, choice) => {
    conflicts = [queued('a')];
    const resolve = vi.spyOn(offlineQueue, 'resolveConflict').mockResolvedValue();
    const dialog = await openPanel();
    await userEvent.click(await within(dialog).findByRole('button', { name: label }));
    expect(resolve).toHaveBeenCalledWith('a', choice);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('marks the card busy while resolving, keeps the panel open with the other card, and keeps a card whose resolution failed', async () => {
    conflicts = [queued('a'), queued('b')];
    let settle: (ok: boolean) => void = () => {};
    vi.spyOn(offlineQueue, 'resolveConflict').mockImplementation(
      () => new Promise<void>((done, fail) => (settle = (ok) => (ok ? done() : fail(new Error('locked'))))),
    );
    const dialog = await openPanel({ conflictCount: 2 });
    const [first] = await within(dialog).findAllByRole('listitem');
    await userEvent.click(within(first).getByRole('button', { name: 'Garder serveur' }));
    for (const button of within(first).getAllByRole('button')) expect(button).toBeDisabled();
    expect(within(first).getAllByRole('button')[0].querySelector('.animate-spin')).not.toBeNull();

    settle(false);
    await waitFor(() => expect(within(first).getByRole('button', { name: 'Garder serveur' })).toBeEnabled());
    expect(within(dialog).getAllByRole('listitem')).toHaveLength(2);

    await userEvent.click(within(first).getByRole('button', { name: 'Garder serveur' }));
    settle(true);
    await waitFor(() => expect(within(dialog).getAllByRole('listitem')).toHaveLength(1));
    expect(within(dialog).getByText('POST /kiosk/movements/b/return-lines')).toBeInTheDocument();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it('lists failed writes below the conflicts with their error, to try again or discard', async () => {
    conflicts = [queued('a')];
    failed = [queued('f1', { status: 'failed', error: 'Erreur serveur (500)' }), queued('f2', { status: 'failed', error: 'User cancelled' })];
    const retry = vi.spyOn(offlineQueue, 'retryFailed').mockResolvedValue();
    const discard = vi.spyOn(offlineQueue, 'discardFailed').mockResolvedValue();
    const dialog = await openPanel({ conflictCount: 1, failedCount: 2 });
    const section = (await within(dialog).findByRole('heading', { name: 'Écritures non envoyées' })).closest('section') as HTMLElement;
    const cards = within(section).getAllByRole('listitem');
    expect(within(cards[0]).getByText('Erreur serveur (500)')).toHaveClass('text-red-700');
    expect(within(cards[0]).getAllByRole('button').map((b) => b.textContent)).toEqual(['Réessayer', 'Abandonner']);

    await userEvent.click(within(cards[0]).getByRole('button', { name: 'Réessayer' }));
    await userEvent.click(within(cards[1]).getByRole('button', { name: 'Abandonner' }));
    expect(retry).toHaveBeenCalledWith('f1');
    expect(discard).toHaveBeenCalledWith('f2');
    await waitFor(() => expect(within(dialog).queryByRole('heading', { name: 'Écritures non envoyées' })).toBeNull());
    expect(within(dialog).getAllByRole('listitem')).toHaveLength(1);
  });
});
