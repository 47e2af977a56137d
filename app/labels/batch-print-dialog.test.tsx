import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS, useSettingsStore } from '../config/settings-store';
import { initI18n } from '../i18n/i18n';
import { setConfigSource } from '../service/api-client';
import { demoBackend, DEMO_FESTIVAL_BASE_URL, type DemoOutcome } from '../service/demo-backend';
import { installFakeHost, type FakeHost } from '../service/testing/fake-host';
import { BatchPrintDialog } from './batch-print-dialog';
import { renderLabelImage } from './label-image';
import { makeQrDataUrl } from './qr-image';

// jsdom has no canvas: the bitmap is checked in Chromium and in the kiosk window.
vi.mock('./label-image', () => ({ renderLabelImage: vi.fn(async () => 'data:image/png;base64,TEFCRUw=') }));

vi.mock('./qr-image', async (importOriginal) => {
  const real = await importOriginal<typeof import('./qr-image')>();
  return { ...real, makeQrDataUrl: vi.fn(real.makeQrDataUrl) };
});

// The real search against the demo backend, with the texts it was asked for written down.
const searches: string[] = [];
vi.mock('../service/kiosk-api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../service/kiosk-api')>();
  return {
    ...real,
    searchItems: (text: string, limit?: number) => {
      searches.push(text);
      if (text === 'panne') return Promise.reject(new Error('Network Error'));
      if (text === 'rouleau') return new Promise((done) => setTimeout(done, 1200)).then(() => real.searchItems(text, limit));
      return real.searchItems(text, limit);
    },
  };
});

let host: FakeHost | null = null;

beforeAll(() => {
  initI18n('fr');
  setConfigSource(() => ({ apiBaseUrl: DEMO_FESTIVAL_BASE_URL, apiToken: 'demo-token' }));
});

beforeEach(() => {
  searches.length = 0;
  demoBackend.seed();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
});

afterEach(() => {
  host?.uninstall();
  host = null;
});

function open() {
  const onOpenChange = vi.fn();
  const user = userEvent.setup();
  const view = render(<BatchPrintDialog open onOpenChange={onOpenChange} />);
  return { user, onOpenChange, view };
}

const searchField = () => screen.getByRole('searchbox', { name: 'Rechercher des outils…' });
const result = (name: RegExp) => screen.findByRole('button', { name });
const selectedNames = () =>
  [...screen.getByTestId('batch-selection').querySelectorAll('li span')].map((span) => span.textContent);


// The machine is shared: a generous limit, not a speed goal.
describe('BatchPrintDialog', { timeout: 30_000 }, () => {
  it('opens with the search field focused and nothing to print', async () => {
    open();
    expect(screen.getByRole('dialog', { name: 'Impression par lot' })).toBeInTheDocument();
    expect(screen.getByText('Sélectionnez plusieurs éléments pour imprimer leurs étiquettes en lot.')).toBeInTheDocument();
    await waitFor(() => expect(searchField()).toHaveFocus());
    expect(screen.getByRole('button', { name: 'Imprimer 0 étiquette' })).toBeDisabled();
  });

  it('searches nothing for one character, and once 350 ms after the last of several', async () => {
    // Typing by change events and a clock of our own, so the keys fall inside one delay whatever the load.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      render(<BatchPrintDialog open onOpenChange={vi.fn()} />);
      const type = (value: string) => fireEvent.change(searchField(), { target: { value } });
      type('c');
      expect(screen.queryByTestId('batch-search-spinner')).toBeNull();
      await vi.advanceTimersByTimeAsync(1000);
      expect(searches).toEqual([]);

      type('ca');
      await vi.advanceTimersByTimeAsync(200);
      type('cai');
      expect(screen.getByTestId('batch-search-spinner')).toBeInTheDocument();
      await vi.advanceTimersByTimeAsync(349);
      expect(searches).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(searches).toEqual(['cai']);
    } finally {
      vi.useRealTimers();
    }
    expect(await result(/^Caisse magasin/)).toBeInTheDocument();
    expect(screen.queryByTestId('batch-search-spinner')).toBeNull();
    expect(screen.getByText('ITM-MAG-001')).toBeInTheDocument();
  });

  it('shows no results and no error when the search fails', async () => {
    const { user } = open();
    await user.type(searchField(), 'panne');
    await waitFor(() => expect(searches).toEqual(['panne']));
    await waitFor(() => expect(screen.queryByTestId('batch-search-spinner')).toBeNull());
    expect(screen.queryByRole('list')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('never lets an older, slower reply replace the results of the newer text', async () => {
    render(<BatchPrintDialog open onOpenChange={vi.fn()} />);
    fireEvent.change(searchField(), { target: { value: 'rouleau' } });
    await waitFor(() => expect(searches).toEqual(['rouleau']));
    fireEvent.change(searchField(), { target: { value: 'caisse' } });
    expect(await result(/^Caisse magasin/)).toBeInTheDocument();
    await new Promise((done) => setTimeout(done, 1500));
    expect(screen.getByRole('button', { name: /^Caisse magasin/ })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /^Rouleau gaffer/ })).toBeNull();
  });

  it('keeps the selection in order without repeats, and takes entries out', async () => {
    const { user } = open();
    await user.type(searchField(), 'itm');
    await user.click(await result(/^Talkie festival/));
    await user.click(await result(/^Caisse magasin/));
    await user.click(await result(/^Talkie festival/));
    expect(selectedNames()).toEqual(['Talkie festival', 'Caisse magasin']);
    expect(screen.getByText('2 outils sélectionnés')).toBeInTheDocument();
    expect(await result(/^Talkie festival/)).toHaveAttribute('aria-pressed', 'true');
    expect(await result(/^Rouleau gaffer/)).toHaveAttribute('aria-pressed', 'false');

    await user.click(screen.getByRole('button', { name: 'Retirer Talkie festival' }));
    expect(selectedNames()).toEqual(['Caisse magasin']);
    expect(screen.getByText('1 outil sélectionné')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Imprimer 1 étiquette' })).toBeEnabled();
  });

  it('prints the selection through the print dialog as one document, in selection order', async () => {
    const fake = (host = installFakeHost({ print_label_html: () => '/tmp/ledrona-labels/label.html' }));
    const { user, onOpenChange } = open();
    await user.type(searchField(), 'itm');
    await user.click(await result(/^Rouleau gaffer/));
    await user.click(await result(/^Caisse magasin/));
    await user.click(screen.getByRole('button', { name: 'Imprimer 2 étiquettes' }));
    // The search results also go to the local catalogue (sql_*); the printing is one command.
    await waitFor(() => expect(fake.names().filter((n) => !n.startsWith('sql_'))).toEqual(['print_label_html']));
    const doc = new DOMParser().parseFromString(String(fake.calls.find((c) => c.name === 'print_label_html')?.args.html), 'text/html');
    expect([...doc.querySelectorAll('.ledrona-label__name')].map((n) => n.textContent)).toEqual([
      'Rouleau gaffer',
      'Caisse magasin',
    ]);
    expect([...doc.querySelectorAll('.ledrona-label__code')].map((n) => n.textContent)).toEqual(['ITM-GAF-003', 'ITM-MAG-001']);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Imprimer 2 étiquettes' })).toBeEnabled());
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  describe('with a printer', () => {
    beforeEach(() => useSettingsStore.setState({ printerName: 'LedronaTest' }));

    async function selectAllThree(user: ReturnType<typeof userEvent.setup>) {
      await user.type(searchField(), 'itm');
      for (const name of [/^Caisse magasin/, /^Talkie festival/, /^Rouleau gaffer/]) await user.click(await result(name));
    }

    it('sends one label per host call, in order, then closes 800 ms after "Envoyé !"', async () => {
      const fake = (host = installFakeHost({ list_printers: () => ['LedronaTest'], print_label_silent: () => null }));
      const { user, onOpenChange } = open();
      expect(screen.getByText('Imprimante : LedronaTest')).toBeInTheDocument();
      await selectAllThree(user);
      await user.click(screen.getByRole('button', { name: 'Imprimer 3 étiquettes' }));
      await waitFor(() => expect(screen.getByRole('button', { name: 'Envoyé !' })).toBeDisabled());
      const prints = fake.calls.filter((c) => c.name === 'print_label_silent');
      expect(prints.map((c) => c.args)).toEqual(
        Array.from({ length: 3 }, () => ({
          labelPngBase64: 'data:image/png;base64,TEFCRUw=',
          widthMm: 90,
          heightMm: 29,
          printerName: 'LedronaTest',
          copies: 1,
        })),
      );
      expect(onOpenChange).not.toHaveBeenCalled();
      await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false), { timeout: 2000 });
    });

    it('stops at a failing label, shows the message and keeps the selection', async () => {
      let calls = 0;
      const fake = (host = installFakeHost({
        list_printers: () => ['Office'],
        print_label_silent: () => {
          calls += 1;
          if (calls === 2) throw new Error('Print failed (exit status: 1): lp: Unsupported format\n ');
          return null;
        },
      }));
      const { user } = open();
      await selectAllThree(user);
      const line = await screen.findByRole('status');
      expect(line).toHaveTextContent('Imprimante : LedronaTest');
      expect(line).toHaveTextContent("L'imprimante « LedronaTest » n'est pas dans la liste de CUPS");
      await user.click(screen.getByRole('button', { name: 'Imprimer 3 étiquettes' }));
      expect((await screen.findByRole('alert')).textContent).toBe(
        "L'étiquette n'a pas pu être imprimée sur « LedronaTest ». Vérifiez que l'imprimante est allumée, puis qu'elle est bien choisie dans les réglages." +
          'Détail : Print failed (exit status: 1): lp: Unsupported format\n ',
      );
      expect(fake.names().filter((n) => n === 'print_label_silent')).toHaveLength(2);
      expect(selectedNames()).toEqual(['Caisse magasin', 'Talkie festival', 'Rouleau gaffer']);
      expect(screen.getByRole('button', { name: 'Imprimer 3 étiquettes' })).toBeEnabled();
    });
  });

  describe('renter badges', () => {
    const team = [
      { id: 21, uuid: 'renter-21', name: 'Alice Montage', phone: '079 100 00 21' },
      { id: 22, uuid: 'renter-22', name: 'Bruno Montage' },
      { id: 23, uuid: '8c0f1d2e-3a4b-4c5d-9e6f-7a8b9c0d1e2f', name: 'Chloé Montage' },
    ];
    const reply = (body: unknown): DemoOutcome => ({ kind: 'reply', reply: { status: 200, statusText: 'OK', headers: {}, body } });

    // The service's renter tags, which the demo backend does not have: "Montage" is a team of three.
    beforeEach(() => {
      vi.mocked(makeQrDataUrl).mockClear();
      vi.mocked(renderLabelImage).mockClear();
      const passOn = demoBackend.handle.bind(demoBackend);
      vi.spyOn(demoBackend, 'handle').mockImplementation((request, baseUrl) => {
        if (request.url === '/kiosk/renter-tags') return reply({ data: [{ id: 7, name: 'Montage' }] });
        const params = (request.params ?? []) as Array<[string, unknown]>;
        if (request.url === '/renters' && params.some(([name, value]) => name === 'tag_ids[]' && value === 7)) return reply({ data: team });
        return passOn(request, baseUrl);
      });
    });

    afterEach(() => vi.restoreAllMocks());

    it("prints a team's badges: the renters of a tag, all selected at once, one renter label each", async () => {
      useSettingsStore.setState({ printerName: 'LedronaTest' });
      const fake = (host = installFakeHost({ list_printers: () => ['LedronaTest'], print_label_silent: () => null }));
      const { user } = open();
      await user.click(screen.getByRole('button', { name: 'Bénévoles' }));
      await user.click(await screen.findByRole('button', { name: 'Montage' }));
      await user.click(await screen.findByRole('button', { name: 'Tout sélectionner (3)' }));
      expect(selectedNames()).toEqual(['Alice Montage', 'Bruno Montage', 'Chloé Montage']);
      expect(screen.getByText('3 étiquettes sélectionnées')).toBeInTheDocument();
      expect(screen.getByRole('button', { name: 'Tout sélectionner (3)' })).toBeDisabled();

      await user.click(screen.getByRole('button', { name: 'Imprimer 3 étiquettes' }));
      await waitFor(() => expect(screen.getByRole('button', { name: 'Envoyé !' })).toBeDisabled());
      expect(fake.names().filter((n) => n === 'print_label_silent')).toHaveLength(3);
      expect(vi.mocked(makeQrDataUrl).mock.calls.map(([payload]) => payload)).toEqual(team.map((r) => `LDR:1:c:${r.uuid}`));
      expect(vi.mocked(renderLabelImage).mock.calls.map(([content]) => [content.name, content.code, content.labelType])).toEqual([
        ['Alice Montage', '079 100 00 21', 'renter'],
        ['Bruno Montage', '', 'renter'],
        ['Chloé Montage', '', 'renter'],
      ]);
    });

    it('keeps tools and renters found by name in one selection and prints each with its own badge', async () => {
      const fake = (host = installFakeHost({ print_label_html: () => '/tmp/ledrona-labels/label.html' }));
      const { user } = open();
      await user.type(searchField(), 'caisse');
      await user.click(await result(/^Caisse magasin/));
      await user.click(screen.getByRole('button', { name: 'Bénévoles' }));
      await user.type(screen.getByRole('searchbox', { name: 'Rechercher des bénévoles…' }), 'cuisine');
      await user.click(await result(/^Equipe Cuisine/));
      expect(selectedNames()).toEqual(['Caisse magasin', 'Equipe Cuisine']);
      expect(screen.getByText('2 étiquettes sélectionnées')).toBeInTheDocument();

      await user.click(screen.getByRole('button', { name: 'Imprimer 2 étiquettes' }));
      await waitFor(() => expect(fake.names()).toContain('print_label_html'));
      const doc = new DOMParser().parseFromString(String(fake.calls.find((c) => c.name === 'print_label_html')?.args.html), 'text/html');
      expect([...doc.querySelectorAll('.ledrona-label__badge')].map((n) => n.textContent)).toEqual(['📦 Article', '👤 Bénévole']);
      expect(vi.mocked(makeQrDataUrl).mock.calls.map(([payload]) => payload)).toEqual(['LDR:1:i:item-101', 'LDR:1:c:renter-2']);
    });
  });

  it('forgets the search, the selection and the error on closing', async () => {
    const { user, view } = open();
    await user.type(searchField(), 'itm');
    await user.click(await result(/^Caisse magasin/));
    view.rerender(<BatchPrintDialog open={false} onOpenChange={vi.fn()} />);
    view.rerender(<BatchPrintDialog open onOpenChange={vi.fn()} />);
    expect(searchField()).toHaveValue('');
    expect(screen.queryByTestId('batch-selection')).toBeNull();
    expect(within(screen.getByRole('dialog')).queryByRole('list')).toBeNull();
  });
});
