import { act, cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useSettingsStore } from '../../config/settings-store';
import { WORK_STORAGE_KEY } from '../../config/storage-keys';
import { playAddedChime, playErrorTone } from '../../scanner/feedback-tones';
import { wedgeScan } from '../../scanner/testing/wedge-scan';
import { setConfigSource } from '../../service/api-client';
import { localCatalogue } from '../../service/offline/local-catalogue';
import { demoBody, overrideDemo, passOn, renderOnRoute, sentRequests, setUpDemoScreenTests, StatusReply } from '../../service/testing/demo-screen';
import { createFakeHttpService, createFakeSqlService, installFakeHost, type FakeHost } from '../../service/testing/fake-host';
import type { Movement } from '../../service/types';
import { changeLanguage } from '../../i18n/i18n';
import { typeKeys } from '../../scanner/testing/type-keys';
import { WizardScreen } from './wizard-screen';

vi.mock('../../scanner/feedback-tones', () => ({
  playAddedChime: vi.fn(),
  playErrorTone: vi.fn(),
  playSuccessTone: vi.fn(),
}));

const HOST_BASE = 'https://app.ledrona.ch/api/v1';

const scansSent = () => sentRequests('/kiosk/scan').length;

function movementsMade(): Array<Pick<Movement, 'kind' | 'status'> & { renter: string | undefined; lines: Array<[string | undefined, number]> }> {
  return (demoBody({ url: '/movements' }) as { data: Movement[] }).data
    .filter((m) => m.id !== 5001)
    .reverse()
    .map((m) => ({ kind: m.kind, status: m.status, renter: m.renter?.name, lines: (m.lines ?? []).map((l) => [l.name, l.quantity]) }));
}

const renderWizard = () => renderOnRoute('/wizard', <WizardScreen />);

const nextButton = () => screen.getByRole('button', { name: 'Suivant' });
const step = (text: string) => screen.findByText(text);
const pause = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));

async function chooseRenter(user: ReturnType<typeof userEvent.setup>, name = 'Equipe Cuisine') {
  await user.type(screen.getByRole('textbox', { name: 'Nom ou prénom du bénévole' }), name.slice(0, 6));
  await user.click(within(await screen.findByRole('option', { name })).getByRole('button'));
}

/** Renter chosen, then on the items step. */
async function atItemsStep() {
  const rendered = renderWizard();
  await chooseRenter(rendered.user);
  await rendered.user.click(nextButton());
  await step('2 / 3');
  return rendered;
}

setUpDemoScreenTests(() =>
  useSettingsStore.setState({ soundEnabled: true, autoSplitConsumptionFromRental: true, initialRentalStatus: 'in_treatment' }),
);

// Each case walks through the steps as a person would: longer than a unit test.
describe('assisted mode', { timeout: 20_000 }, () => {
  it('allows Next only with a renter on the first step and with an item on the second', async () => {
    const { user } = renderWizard();
    expect(await step('1 / 3')).toBeInTheDocument();
    expect(screen.getByText('Qui est le bénévole ?')).toBeInTheDocument();
    expect(nextButton()).toBeDisabled();
    await chooseRenter(user);
    expect(screen.getByText('Equipe Cuisine', { selector: 'p' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Changer' }));
    expect(nextButton()).toBeDisabled();
    await chooseRenter(user);
    await user.click(nextButton());
    expect(await step('2 / 3')).toBeInTheDocument();
    expect(screen.getByText('Aucun objet pour le moment. En attente d’un scan…')).toBeInTheDocument();
    expect(nextButton()).toBeDisabled();
    wedgeScan('ITM-TLK-002');
    await waitFor(() => expect(nextButton()).toBeEnabled());
  });

  it.each([
    { where: 'renter', reach: async () => renderWizard() },
    {
      where: 'review',
      reach: async () => {
        const rendered = await atItemsStep();
        wedgeScan('ITM-TLK-002');
        await screen.findByText('x1');
        await rendered.user.click(nextButton());
        await step('3 / 3');
        return rendered;
      },
    },
  ])('ignores scans on the $where step', async ({ reach }) => {
    await reach();
    const before = scansSent();
    wedgeScan('ITM-MAG-001');
    await pause(100);
    expect(scansSent()).toBe(before);
    expect(screen.queryByText('Caisse magasin')).not.toBeInTheDocument();
  });

  it("takes a badge scanned on the renter step as the renter, and refuses an item's label there", async () => {
    renderWizard();
    await step('1 / 3');
    wedgeScan('LDR:1:i:item-102');
    expect(await screen.findByRole('status')).toHaveTextContent("Choisissez d'abord le bénévole, puis scannez l'outil");
    expect(playErrorTone).toHaveBeenCalledOnce();
    wedgeScan('LDR:1:c:renter-3');
    expect(await screen.findByText('Equipe Scene', { selector: 'p' })).toBeInTheDocument();
    expect(nextButton()).toBeEnabled();
    expect(scansSent()).toBe(0);
  });

  it('adds a tool scanned into the search field, which goes back to what it held', async () => {
    await atItemsStep();
    vi.useFakeTimers({ toFake: ['Date'] });
    const field = screen.getByRole<HTMLInputElement>('searchbox', { name: 'Tapez le nom de l’objet…' });
    typeKeys(field, 'ca', 300);
    vi.setSystemTime(Date.now() + 1000);
    typeKeys(field, 'ITM-TLK-002', 5);
    expect(await screen.findByText('x1')).toBeInTheDocument();
    expect(playAddedChime).toHaveBeenCalledOnce();
    expect(field).toHaveValue('ca');
  });

  it('counts two scans of one item as one line "x2", with a chime and a green flash each time', async () => {
    await atItemsStep();
    wedgeScan('ITM-TLK-002');
    await screen.findByText('x1');
    expect(document.querySelector('[data-flash]')).not.toBeNull();
    await pause(300);
    wedgeScan('ITM-TLK-002');
    expect(await screen.findByText('x2')).toBeInTheDocument();
    expect(screen.getAllByText('Talkie festival')).toHaveLength(1);
    expect(playAddedChime).toHaveBeenCalledTimes(2);
    await waitFor(() => expect(document.querySelector('[data-flash]')).toBeNull(), { timeout: 1500 });
  });

  it('shows a scanned unit and a picked one with their serial numbers, each on its own line beside its item', async () => {
    const unit = { id: 9001, uuid: 'var-9001', serial_number: 'TLK-SN-1', code: 'TLK-SN-1', is_available: true };
    overrideDemo((r) => {
      if (r.url === '/kiosk/scan' && (r.body as { code?: string }).code === 'TLK-SN-1') {
        const { item } = demoBody({ method: 'post', url: '/kiosk/scan', body: { code: 'ITM-TLK-002' } }) as { item: unknown };
        return { found: true, type: 'variant', item, variant: unit, movement: null, renter: null };
      }
      if (r.url === '/kiosk/search') {
        return { results: [{ type: 'variant', id: 9002, item_id: 102, uuid: 'var-9002', name: 'Talkie festival', code: 'TLK-SN-2', serial_number: 'TLK-SN-2', is_available: true }], count: 1 };
      }
      return undefined;
    });
    const { user } = await atItemsStep();
    wedgeScan('ITM-TLK-002');
    await screen.findByText('Talkie festival');
    await pause(300);
    wedgeScan('TLK-SN-1');
    await user.type(screen.getByRole('searchbox', { name: 'Tapez le nom de l’objet…' }), 'sn-2');
    await user.click(await screen.findByRole('button', { name: /TLK-SN-2/ }));
    await waitFor(() => expect(screen.getAllByText(/^x1$/)).toHaveLength(3));
    expect(screen.getByText('Talkie festival')).toBeInTheDocument();
    expect(screen.getByText('Talkie festival — TLK-SN-1')).toBeInTheDocument();
    expect(screen.getByText('Talkie festival · TLK-SN-2')).toBeInTheDocument();
  });

  it('drops a code that arrives while another is being looked up', async () => {
    await atItemsStep();
    wedgeScan('ITM-TLK-002', 'ITM-MAG-001');
    await screen.findByText('Talkie festival');
    await pause(100);
    expect(screen.queryByText('Caisse magasin')).not.toBeInTheDocument();
    expect(scansSent()).toBe(1);
  });

  it.each([
    { case: 'an unknown code', answer: undefined, message: 'Code inconnu' },
    { case: 'a failed lookup', answer: new Error('Service injoignable'), message: 'Service injoignable' },
  ])('plays the error tone for $case, even with the sound setting off, and keeps the basket', async ({ answer, message }) => {
    useSettingsStore.setState({ soundEnabled: false });
    if (answer) overrideDemo((r) => (r.url === '/kiosk/scan' ? answer : undefined));
    await atItemsStep();
    wedgeScan(answer ? 'ITM-TLK-002' : 'NOPE-1');
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(playErrorTone).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Aucun objet pour le moment. En attente d’un scan…')).toBeInTheDocument();
  });

  it('adds a picked search result, empties the search, and removes a line', async () => {
    const { user } = await atItemsStep();
    const field = screen.getByRole('searchbox', { name: 'Tapez le nom de l’objet…' });
    await user.type(field, 'caisse');
    await user.click(await screen.findByRole('button', { name: /Caisse magasin/ }));
    expect(field).toHaveValue('');
    expect(playAddedChime).toHaveBeenCalledTimes(1);
    expect(screen.getByText('x1')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Retirer' }));
    expect(screen.queryByText('x1')).not.toBeInTheDocument();
    expect(nextButton()).toBeDisabled();
  });

  it('posts a scanned tool and a scanned consumable as a rental and a consumption, says so and opens the cockpit 0.8 s later', async () => {
    const { user, router } = await atItemsStep();
    wedgeScan('ITM-TLK-002');
    await screen.findByText('Talkie festival');
    wedgeScan('ITM-GAF-003');
    await screen.findByText('Rouleau gaffer');
    await user.click(nextButton());
    expect(await step('3 / 3')).toBeInTheDocument();
    expect(screen.getByText('Bénévole')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Valider l’emprunt' }));
    expect(await screen.findByText('Emprunt enregistré !')).toBeInTheDocument();
    expect(movementsMade()).toEqual([
      { kind: 'rental', status: 'draft', renter: 'Equipe Cuisine', lines: [['Talkie festival', 1]] },
      { kind: 'consumption', status: 'draft', renter: 'Equipe Cuisine', lines: [['Rouleau gaffer', 1]] },
    ]);
    expect(router.state.location.pathname).toBe('/wizard');
    await pause(500);
    expect(router.state.location.pathname).toBe('/wizard');
    await waitFor(() => expect(router.state.location.pathname).toBe('/cockpit'), { timeout: 1000 });
  });

  it('stays on the review step with the message of a refused posting', async () => {
    overrideDemo((r) => (r.url === '/kiosk/movements' ? new StatusReply(422, { message: 'Stock épuisé' }) : undefined));
    const { user, router } = await atItemsStep();
    wedgeScan('ITM-TLK-002');
    await screen.findByText('Talkie festival');
    await user.click(nextButton());
    await user.click(await screen.findByRole('button', { name: 'Valider l’emprunt' }));
    expect(await screen.findByRole('alert', {}, { timeout: 3000 })).toHaveTextContent('Stock épuisé');
    expect(screen.getByText('3 / 3')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Valider l’emprunt' })).toBeEnabled());
    expect(router.state.location.pathname).toBe('/wizard');
  });

  it('steps back, and leaves for the cockpit from the first step', async () => {
    const { user, router } = await atItemsStep();
    wedgeScan('ITM-TLK-002');
    await screen.findByText('x1');
    await user.click(nextButton());
    await step('3 / 3');
    await user.click(screen.getByRole('button', { name: 'Retour' }));
    expect(await step('2 / 3')).toBeInTheDocument();
    expect(screen.getByText('x1')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Retour' }));
    expect(await step('1 / 3')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Retour' }));
    expect(router.state.location.pathname).toBe('/cockpit');
  });

  it('comes back on its step with the renter and the basket after a reload, until the posting', async () => {
    const { user } = await atItemsStep();
    wedgeScan('ITM-TLK-002');
    await screen.findByText('x1');
    // The page's web process ends: nothing unmounts, the stored entry stays.
    const entry = localStorage.getItem(WORK_STORAGE_KEY);
    cleanup();
    localStorage.setItem(WORK_STORAGE_KEY, entry ?? '');
    renderWizard();
    expect(await step('2 / 3')).toBeInTheDocument();
    expect(screen.getByText('x1')).toBeInTheDocument();
    await user.click(nextButton());
    expect(await screen.findByText('Equipe Cuisine')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Valider l’emprunt' }));
    await screen.findByText('Emprunt enregistré !');
    expect(localStorage.getItem(WORK_STORAGE_KEY)).toBeNull();
  });

  it('speaks English in the English interface', async () => {
    changeLanguage('en');
    renderWizard();
    expect(await screen.findByRole('heading', { name: 'Assisted mode' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Back' })).toBeInTheDocument();
  });
});

describe('assisted mode while the service cannot be reached', { timeout: 20_000 }, () => {
  let host: FakeHost;
  let reachable: boolean;

  // The host's SQL service, and its HTTP service answered by the demo backend while reachable.
  beforeEach(async () => {
    reachable = true;
    const sql = await createFakeSqlService();
    const http = createFakeHttpService(async (request) => {
      if (!reachable) throw new Error('Connection refused');
      const url = request.url.slice(HOST_BASE.length);
      const outcome = passOn({ method: request.method, url, body: request.body ? JSON.parse(request.body) : undefined }, 'mock://festival');
      if (outcome.kind !== 'reply') throw new Error(outcome.message);
      return { status: outcome.reply.status, body: JSON.stringify(outcome.reply.body) };
    });
    host = installFakeHost({ ...sql.handlers, ...http.handlers });
    setConfigSource(() => ({ apiBaseUrl: HOST_BASE, apiToken: 't' }));
  });

  afterEach(() => host.uninstall());

  it('adds the tools it has seen with the offline mark, refuses a code it never saw, and queues the checkout', async () => {
    const { user } = await atItemsStep();
    wedgeScan('ITM-TLK-002');
    await screen.findByText('x1');
    await localCatalogue.settled();
    await user.click(screen.getByRole('button', { name: 'Retirer' }));

    reachable = false;
    // Past the basket's repeat guard for the same item.
    await pause(300);
    wedgeScan('ITM-TLK-002');
    expect(await screen.findByText('hors ligne')).toBeInTheDocument();
    await pause(300);
    wedgeScan('ITM-NEVER-SEEN');
    expect(await screen.findByText('Code inconnu hors ligne : ce kiosk ne l’a jamais vu')).toBeInTheDocument();
    expect(vi.mocked(playErrorTone)).toHaveBeenCalledTimes(1);
    expect(screen.getAllByRole('button', { name: 'Retirer' })).toHaveLength(1);

    await user.click(nextButton());
    await user.click(await screen.findByRole('button', { name: 'Valider l’emprunt' }));
    expect(await screen.findByText("Hors ligne — emprunt mis en file d'attente", {}, { timeout: 5000 })).toBeInTheDocument();
  });
});
