import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { setConfigSource } from '../../service/api-client';
import { DEMO_FESTIVAL_BASE_URL, demoBackend } from '../../service/demo-backend';
import { localCatalogue } from '../../service/offline/local-catalogue';
import { createFakeHttpService, createFakeSqlService, installFakeHost, type FakeHost } from '../../service/testing/fake-host';
import type { Renter } from '../../service/types';
import { initI18n } from '../../i18n/i18n';
import { useToastStore } from '../../ui/toast';
import { playErrorTone, playSuccessTone } from '../../scanner/feedback-tones';
import { typeKeys } from '../../scanner/testing/type-keys';
import { RenterPicker, type RenterPickerProps } from './renter-picker';
import { useRenterBadge } from './use-renter-badge';
import { filterRentersLocally } from './use-renter-search';

vi.mock('../../scanner/feedback-tones', () => ({ playErrorTone: vi.fn(), playSuccessTone: vi.fn(), playAddedChime: vi.fn() }));

/** The picker as a screen shows it, with the screen's badge handling. */
function Picker(props: Omit<RenterPickerProps, 'badge'>) {
  const badge = useRenterBadge({ onSelect: props.onSelect, tones: true });
  return <RenterPicker {...props} badge={badge} />;
}

beforeAll(() => {
  initI18n('fr');
});

beforeEach(() => {
  useToastStore.setState({ toasts: [] });
  Element.prototype.scrollIntoView = vi.fn();
  vi.mocked(playErrorTone).mockClear();
  vi.mocked(playSuccessTone).mockClear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function renderPicker(props: Partial<Omit<RenterPickerProps, 'badge'>> = {}) {
  const onSelect = vi.fn();
  const view = render(<Picker onSelect={onSelect} selected={null} {...props} />);
  const field = screen.getByRole<HTMLInputElement>('textbox', { name: 'Nom ou prénom du bénévole' });
  return { onSelect, field, view };
}

describe('RenterPicker on the demo backend', () => {
  beforeEach(() => {
    demoBackend.seed();
    setConfigSource(() => ({ apiBaseUrl: DEMO_FESTIVAL_BASE_URL, apiToken: 'demo' }));
  });

  it('shows the recent renters while fewer than two letters are typed', async () => {
    const { field } = renderPicker();
    expect(field).toHaveFocus();
    expect(await screen.findByText('Bénévoles récents')).toBeInTheDocument();
    fireEvent.change(field, { target: { value: 'E' } });
    expect(screen.getByText('Magasin Festival')).toBeInTheDocument();
    expect(screen.getByText('Equipe Scene')).toBeInTheDocument();
  });

  it('moves the highlight with the arrows, keeps it in bounds, and selects with Enter', async () => {
    const user = userEvent.setup();
    const { field, onSelect } = renderPicker();
    await user.type(field, 'equipe');
    const options = await screen.findAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual(['Equipe Cuisine', 'Equipe Scene']);

    await user.keyboard('{ArrowUp}');
    expect(options.every((o) => o.getAttribute('aria-selected') === 'false')).toBe(true);
    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}');
    expect(options[1]).toHaveAttribute('aria-selected', 'true');
    expect(vi.mocked(Element.prototype.scrollIntoView)).toHaveBeenLastCalledWith({ block: 'nearest' });
    await user.keyboard('{ArrowUp}{ArrowUp}{ArrowUp}');
    expect(options[0]).toHaveAttribute('aria-selected', 'true');
    await user.keyboard('{ArrowDown}{Enter}');
    expect(onSelect).toHaveBeenCalledExactlyOnceWith(expect.objectContaining({ id: 3, name: 'Equipe Scene' }));
    // Selecting leaves the text as typed; the screen decides what follows.
    expect(field).toHaveValue('equipe');
  });

  it('creates the typed renter when none is found and selects it', async () => {
    const user = userEvent.setup();
    const { field, onSelect } = renderPicker();
    await user.type(field, '  Paul ');
    expect(await screen.findByText('Aucun bénévole trouvé')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Créer « Paul »' }));
    await waitFor(() => expect(onSelect).toHaveBeenCalledExactlyOnceWith(expect.objectContaining({ id: 4, name: 'Paul' })));
    expect(field).toHaveValue('');
    // The new renter is found by the next search.
    await user.type(field, 'pau');
    expect(await screen.findByRole('option', { name: 'Paul' })).toBeInTheDocument();
  });

  const toasts = () => useToastStore.getState().toasts.map(({ kind, message }) => [kind, message]);

  it.each([
    { name: "a badge burst picks its renter and clears the field", before: 'Eq', typed: 'LDR:1:c:renter-2', gap: 5, field: '', picked: 'Equipe Cuisine', notice: null },
    { name: 'a mangled badge burst picks its renter too', before: '', typed: 'ldr;1;C;RENTER-3', gap: 5, field: '', picked: 'Equipe Scene', notice: null },
    { name: 'an unknown badge burst is refused', before: '', typed: 'LDR:1:c:renter-99', gap: 5, field: '', picked: null, notice: ['error', 'Badge inconnu sur ce kiosque : cherchez le nom'] },
    { name: "an item label burst is refused and the field keeps what it held", before: 'Eq', typed: 'LDR:1:i:item-101', gap: 5, field: 'Eq', picked: null, notice: ['warning', "Choisissez d'abord le bénévole, puis scannez l'outil"] },
    { name: 'a burst of another code stays typed', before: '', typed: 'ITM-MAG-001', gap: 5, field: 'ITM-MAG-001', picked: null, notice: null },
    { name: 'text typed by hand that looks like a badge stays typed', before: '', typed: 'LDR:1:c:renter-2', gap: 150, field: 'LDR:1:c:renter-2', picked: null, notice: null },
    { name: 'a name typed by hand stays typed', before: '', typed: 'Equipe', gap: 150, field: 'Equipe', picked: null, notice: null },
  ])('$name', async ({ before, typed, gap, field: left, picked, notice }) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_700_000_000_000);
    const { field, onSelect } = renderPicker();
    // The recent renters are the ones on the screen.
    expect(await screen.findByText('Bénévoles récents')).toBeInTheDocument();
    typeKeys(field, before, 400);
    vi.setSystemTime(Date.now() + 1000);
    const enterReachedField = typeKeys(field, typed, gap);
    expect(field).toHaveValue(left);
    expect(enterReachedField).toBe(left === before + typed);
    if (picked) await waitFor(() => expect(onSelect).toHaveBeenCalledExactlyOnceWith(expect.objectContaining({ name: picked })));
    else await waitFor(() => expect(toasts()).toEqual(notice ? [notice] : []));
    expect(onSelect).toHaveBeenCalledTimes(picked ? 1 : 0);
    expect(vi.mocked(playSuccessTone)).toHaveBeenCalledTimes(picked ? 1 : 0);
    expect(vi.mocked(playErrorTone)).toHaveBeenCalledTimes(notice ? 1 : 0);
  });

  it('shows a selected renter as a card with its tags, phone and change button', async () => {
    const onClear = vi.fn();
    const renter: Renter = { id: 9, uuid: 'r-9', name: 'José Martin', phone: '079 555 11 22', tags: ['Bar', { id: 2, name: 'Nuit' }] };
    render(<Picker onSelect={vi.fn()} selected={renter} onClear={onClear} />);
    expect(screen.queryByRole('textbox')).not.toBeInTheDocument();
    for (const text of ['José Martin', 'Bar', 'Nuit', '079 555 11 22']) expect(screen.getByText(text)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Changer' }));
    expect(onClear).toHaveBeenCalledOnce();
  });
});

type Call = { path: string; params: URLSearchParams; body?: unknown };

/** A scripted service behind the API client: each reply is chosen per call. */
function scriptService(answer: (call: Call) => { status?: number; body: unknown } | Promise<{ status?: number; body: unknown }>) {
  const calls: Call[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: { body?: string }) => {
      const u = new URL(url);
      const call: Call = { path: u.pathname.replace('/api/v1', ''), params: u.searchParams };
      if (init.body) call.body = JSON.parse(init.body) as unknown;
      calls.push(call);
      const { status = 200, body } = await answer(call);
      return new Response(JSON.stringify(body), { status });
    }),
  );
  setConfigSource(() => ({ apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: 'tok' }));
  return calls;
}

const renters = (...list: Array<Partial<Renter> & { id: number; name: string }>) => ({ data: list.map((r) => ({ uuid: `r-${r.id}`, ...r })) });
const TAGS = { data: [{ id: 3, name: 'Bar' }, { id: 7, name: 'Scène' }] };

describe('RenterPicker searches', () => {
  it('sends one search 300 ms after the last keystroke, with the text as typed and 10 per page', async () => {
    vi.useFakeTimers();
    const calls = scriptService(({ path }) => ({ body: path === '/kiosk/renter-tags' ? TAGS : renters({ id: 1, name: 'Joël' }) }));
    const { field } = renderPicker();
    await act(() => vi.advanceTimersByTimeAsync(0));
    const before = calls.length;
    fireEvent.change(field, { target: { value: 'j' } });
    fireEvent.change(field, { target: { value: 'jo' } });
    await act(() => vi.advanceTimersByTimeAsync(200));
    fireEvent.change(field, { target: { value: 'Joe ' } });
    await act(() => vi.advanceTimersByTimeAsync(299));
    expect(calls.length).toBe(before);
    await act(() => vi.advanceTimersByTimeAsync(1));
    const searches = calls.slice(before);
    expect(searches.map((c) => [c.path, c.params.toString()])).toEqual([['/renters', 'search=Joe+&per_page=10']]);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole('option', { name: 'Joël' })).toBeInTheDocument();
  });

  it.each([
    ['keeps the local matches, accents aside', 'jose', ['José Martin', 'Anne'], ['José Martin']],
    ['matches the phone too', '555', ['José Martin', 'Anne'], ['Anne']],
    ['falls back to the whole reply when nothing matches locally', 'zz', ['José Martin', 'Anne'], ['José Martin', 'Anne']],
  ])('filter %s', (_label, typed, names, kept) => {
    const list: Renter[] = names.map((name, i) => ({ id: i, uuid: `${i}`, name, phone: name === 'Anne' ? '079 555' : undefined }));
    expect(filterRentersLocally(list, typed).map((r) => r.name)).toEqual(kept);
  });

  it('lists up to 100 renters of a chosen tag with an empty field, and keeps the focus in the field', async () => {
    const calls = scriptService(({ path, params }) => {
      if (path === '/kiosk/renter-tags') return { body: TAGS };
      if (params.getAll('tag_ids[]').length > 0) return { body: renters({ id: 5, name: 'Léa', tags: [{ id: 3, name: 'Bar' }] }) };
      return { body: renters() };
    });
    const { field } = renderPicker();
    const chip = await screen.findByRole('button', { name: 'Bar' });
    fireEvent.mouseDown(chip);
    fireEvent.click(chip);
    expect(chip).toHaveAttribute('aria-pressed', 'true');
    expect(await screen.findByRole('option', { name: /Léa/ })).toBeInTheDocument();
    expect(field).toHaveFocus();
    expect(calls.at(-1)?.params.toString()).toBe('search=&per_page=100&tag_ids%5B%5D=3');
  });

  it('drops a reply that arrives after the text changed again', async () => {
    let release: ((value: { body: unknown }) => void) | undefined;
    const calls = scriptService(({ path, params }) => {
      if (path === '/kiosk/renter-tags') return { body: TAGS };
      if (params.get('search') === 'an') return new Promise((resolve) => (release = resolve));
      if (params.get('search') === 'ann') return { body: renters({ id: 2, name: 'Annick' }) };
      return { body: renters() };
    });
    const { field } = renderPicker();
    fireEvent.change(field, { target: { value: 'an' } });
    await waitFor(() => expect(calls.some((c) => c.params.get('search') === 'an')).toBe(true));
    fireEvent.change(field, { target: { value: 'ann' } });
    expect(await screen.findByRole('option', { name: 'Annick' })).toBeInTheDocument();
    await act(async () => release?.({ body: renters({ id: 1, name: 'Anton' }) }));
    expect(screen.queryByText('Anton')).not.toBeInTheDocument();
    expect(screen.getByRole('option', { name: 'Annick' })).toBeInTheDocument();
  });

  it('shows the refusal when creating fails and keeps the text', async () => {
    scriptService(({ path, body }) => {
      if (path === '/kiosk/renter-tags') return { body: TAGS };
      if (body !== undefined) return { status: 422, body: { message: 'Le nom est déjà pris.' } };
      return { body: renters() };
    });
    const { field, onSelect } = renderPicker();
    fireEvent.change(field, { target: { value: 'Paul' } });
    fireEvent.click(await screen.findByRole('button', { name: 'Créer « Paul »' }));
    await waitFor(() =>
      expect(useToastStore.getState().toasts).toEqual([expect.objectContaining({ kind: 'error', message: 'Le nom est déjà pris.' })]),
    );
    expect(onSelect).not.toHaveBeenCalled();
    expect(field).toHaveValue('Paul');
    expect(screen.getByRole('button', { name: 'Créer « Paul »' })).toBeEnabled();
  });

  it.each([
    ['a press on the field', (field: HTMLElement) => fireEvent.pointerDown(field)],
    ['a Tab into the field', (field: HTMLElement) => fireEvent.focus(field, { relatedTarget: screen.getByRole('button', { name: 'avant' }) })],
    ['typing', (field: HTMLElement) => fireEvent.change(field, { target: { value: 'M' } })],
  ])('keeps its pop-over shut when focused at start, opens it on %s and closes it on a press outside', async (_, open) => {
    scriptService(({ path }) => ({ body: path === '/kiosk/renter-tags' ? TAGS : renters({ id: 1, name: 'Magasin' }) }));
    render(
      <div>
        <button type="button">avant</button>
        <p>ailleurs</p>
        <Picker onSelect={vi.fn()} selected={null} variant="popover" />
      </div>,
    );
    const field = screen.getByRole('textbox');
    expect(field).toHaveFocus();
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(2));
    expect(screen.queryByText('Bénévoles récents')).not.toBeInTheDocument();
    open(field);
    expect(await screen.findByText('Bénévoles récents')).toBeInTheDocument();
    fireEvent.mouseDown(screen.getByText('ailleurs'));
    expect(screen.queryByText('Bénévoles récents')).not.toBeInTheDocument();
  });
});

describe('RenterPicker while the service cannot be reached', () => {
  const renters = [
    { id: 1, uuid: 'r-1', name: 'José Dupont', phone: '079 555 01 01', tags: [{ id: 7, name: 'Cuisine' }] },
    { id: 2, uuid: 'r-2', name: 'Joëlle Favre', tags: [{ id: 8, name: 'Scène' }] },
  ];
  let host: FakeHost;
  let reachable: boolean;

  beforeEach(async () => {
    reachable = true;
    const sql = await createFakeSqlService();
    const http = createFakeHttpService(async (request) => {
      if (!reachable) throw new Error('Connection refused');
      const data = request.url.includes('/renter-tags') ? [{ id: 7, name: 'Cuisine' }, { id: 8, name: 'Scène' }] : renters;
      return { status: 200, body: JSON.stringify({ data }) };
    });
    host = installFakeHost({ ...sql.handlers, ...http.handlers });
    setConfigSource(() => ({ apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: 'tok' }));
  });

  afterEach(() => host.uninstall());

  it('finds the renters and tags it has shown before, accents aside, and explains that creating needs the service', async () => {
    const user = userEvent.setup();
    const first = renderPicker();
    await user.type(first.field, 'jo');
    expect((await screen.findAllByRole('option')).map((o) => o.textContent)).toHaveLength(2);
    await localCatalogue.settled();
    first.view.unmount();

    reachable = false;
    const { field, onSelect } = renderPicker();
    // The tags come from the catalogue too.
    await user.click(await screen.findByRole('button', { name: 'Scène' }));
    await waitFor(() => expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual([expect.stringContaining('Joëlle Favre')]));
    await user.click(screen.getByRole('button', { name: 'Scène' }));

    await user.type(field, 'jose');
    const [jose] = await screen.findAllByRole('option');
    expect(jose).toHaveTextContent('José Dupont');
    expect(screen.getAllByRole('option')).toHaveLength(1);

    await user.clear(field);
    await user.type(field, 'Zoé');
    const create = await screen.findByRole('button', { name: 'Créer « Zoé »' });
    expect(create).toBeDisabled();
    expect(create).toHaveAccessibleDescription('Hors ligne : créer un bénévole nécessite le service.');

    await user.clear(field);
    await user.type(field, 'jose');
    await user.click(await screen.findByText('José Dupont'));
    expect(onSelect).toHaveBeenCalledExactlyOnceWith({ id: 1, uuid: 'r-1', name: 'José Dupont', phone: '079 555 01 01', tags: ['Cuisine'] });
  });
});
