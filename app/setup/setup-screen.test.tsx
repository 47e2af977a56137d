import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { changeLanguage, initI18n } from '../i18n/i18n';
import { setConfigSource } from '../service/api-client';
import { useToastStore } from '../ui/toast';
import { Toaster } from '../ui/toaster';
import { useAppStore } from '../config/app-store';
import { DEFAULT_API_BASE_URL, useConfigStore } from '../config/config-store';
import { DEFAULT_SETTINGS, useSettingsStore } from '../config/settings-store';
import { installFakeHost } from '../service/testing/fake-host';
import { parseLabelSize } from './form-rules';
import { FROM_SETTINGS_STATE } from './navigation-state';
import { SetupScreen } from './setup-screen';

// A long form driven key by key: seconds per test on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const GOOD_TOKEN = 'good-token';
/** Fails the pending request to https://later.test. */
let failLater: () => void = () => undefined;

/** Stand-in for the web view's fetch: a service with one valid token. */
function fakeService(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const url = String(input);
  const auth = new Headers(init?.headers).get('Authorization');
  if (url.startsWith('https://down.test')) return Promise.reject(new TypeError('Failed to fetch'));
  if (url.startsWith('https://broken.test')) return Promise.resolve(new Response('{}', { status: 500 }));
  if (url.startsWith('https://slow.test')) return new Promise(() => undefined);
  if (url.startsWith('https://later.test')) return new Promise((_, reject) => (failLater = () => reject(new TypeError('Failed to fetch'))));
  if (auth !== `Bearer ${GOOD_TOKEN}`) return Promise.resolve(new Response('{"message":"no"}', { status: 401 }));
  return Promise.resolve(new Response('{"data":[]}', { status: 200, headers: { 'content-type': 'application/json' } }));
}

function encodePayload(payload: object): string {
  return `LDR-CFG:1:${Buffer.from(JSON.stringify(payload)).toString('base64url')}`;
}

const PAYLOAD = {
  version: 1,
  apiBaseUrl: 'https://depot.ledrona.ch/api/v1',
  apiToken: 'abcd0123456789012345678901234567890wxyz',
  pin: '2580',
  kioskOnLaunch: true,
  theme: 'dark',
  printer: { name: 'Zebra_GK420', widthMm: 62, heightMm: 40 },
  screens: { cockpit: false, bulkReturn: true, sale: false, consumption: true },
};

beforeAll(() => {
  initI18n('fr');
  setConfigSource(() => useConfigStore.getState());
});

beforeEach(() => {
  changeLanguage('fr');
  localStorage.clear();
  useToastStore.setState({ toasts: [] });
  act(() => {
    useConfigStore.setState({ apiBaseUrl: DEFAULT_API_BASE_URL, apiToken: '', pin: '', isConfigured: false });
    useSettingsStore.setState({ ...DEFAULT_SETTINGS, printEnabled: false });
    useAppStore.setState({ isKioskMode: false, scannerEnabled: true });
  });
  vi.stubGlobal('fetch', vi.fn(fakeService));
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.webkit;
});

function renderSetup({ state }: { state?: unknown } = {}) {
  const router = createMemoryRouter(
    [
      { path: '/setup', element: <SetupScreen /> },
      { path: '/', element: <p>home</p> },
      { path: '/cockpit', element: <p>cockpit</p> },
    ],
    { initialEntries: [{ pathname: '/setup', state }] },
  );
  render(
    <>
      <RouterProvider router={router} />
      <Toaster />
    </>,
  );
  // No pause between keys: long URLs and tokens are typed on a busy machine.
  const user = userEvent.setup({ delay: null });
  const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
  const button = (name: string | RegExp) => screen.getByRole('button', { name });
  return { router, user, field, button };
}

/** Types a code as the scanner does: keys a few ms apart, then Enter, focus on the page. */
async function scan(code: string) {
  for (const key of [...code, 'Enter']) {
    fireEvent.keyDown(document.activeElement ?? document.body, { key });
  }
}

describe('setup form', () => {
  it('disables both main buttons while the token is empty, and enables them for blanks', async () => {
    const { user, field, button } = renderSetup();
    expect(field("URL de l'API").value).toBe(DEFAULT_API_BASE_URL);
    expect(button('Tester la connexion')).toBeDisabled();
    expect(button('Enregistrer et lancer')).toBeDisabled();
    await user.clear(field("URL de l'API"));
    await user.type(field("URL de l'API"), ' ');
    await user.type(field("Jeton d'API (Bearer Token)"), ' ');
    expect(button('Tester la connexion')).toBeEnabled();
    expect(button('Enregistrer et lancer')).toBeEnabled();
  });

  it('keeps only digits in the PIN and refuses a fifth', async () => {
    const { user, field } = renderSetup();
    await user.type(field('Code PIN (optionnel)'), 'a1-b2 c3d4e5');
    expect(field('Code PIN (optionnel)').value).toBe('1234');
  });

  it.each([
    { typed: '62', expected: 62 },
    { typed: ' 62,5 ', expected: 62.5 },
    { typed: '10', expected: 10 },
    { typed: '300', expected: 300 },
    { typed: '9.9', expected: null },
    { typed: '301', expected: null },
    { typed: '-5', expected: null },
    { typed: '', expected: null },
    { typed: 'abc', expected: null },
  ])('reads label size "$typed" as $expected', ({ typed, expected }) => {
    expect(parseLabelSize(typed)).toBe(expected);
  });

  it('lets a label size be retyped: backspacing "90" and typing 62 gives 62, focusing selects the text', async () => {
    act(() => useSettingsStore.getState().setPrintEnabled(true));
    const { user, field } = renderSetup();
    await user.click(field('Largeur'));
    await user.keyboard('{End}{Backspace}{Backspace}62');
    expect(field('Largeur').value).toBe('62');
    await user.click(field('Hauteur'));
    expect([field('Hauteur').selectionStart, field('Hauteur').selectionEnd]).toEqual([0, 2]);
    await user.keyboard('40');
    expect(field('Hauteur').value).toBe('40');
  });

  it('steps a label size with its buttons, within 10 to 300 mm', async () => {
    act(() => useSettingsStore.getState().setLabelWidthMm(299));
    act(() => useSettingsStore.getState().setLabelHeightMm(11));
    act(() => useSettingsStore.getState().setPrintEnabled(true));
    const { user, field, button } = renderSetup();
    await user.click(button('Largeur +'));
    await user.click(button('Largeur +'));
    expect(field('Largeur').value).toBe('300');
    await user.click(button('Hauteur −'));
    await user.click(button('Hauteur −'));
    expect(field('Hauteur').value).toBe('10');
  });

  it.each([
    { name: 'Largeur', typed: '9062' },
    { name: 'Hauteur', typed: '' },
    { name: 'Hauteur', typed: '5' },
  ])('refuses to save $name "$typed" with an inline message and keeps the stores', async ({ name, typed }) => {
    act(() => useSettingsStore.getState().setPrintEnabled(true));
    const { user, field, button, router } = renderSetup();
    await user.type(field("Jeton d'API (Bearer Token)"), 'secret');
    await user.clear(field(name));
    if (typed !== '') await user.type(field(name), typed);
    await user.click(button('Enregistrer et lancer'));
    expect(field(name)).toHaveAccessibleDescription('La taille doit être comprise entre 10 et 300 mm.');
    expect(field(name)).toHaveFocus();
    expect(router.state.location.pathname).toBe('/setup');
    expect(useConfigStore.getState().isConfigured).toBe(false);
    await user.clear(field(name));
    await user.type(field(name), '62');
    expect(screen.queryByText('La taille doit être comprise entre 10 et 300 mm.')).not.toBeInTheDocument();
    await user.click(button('Enregistrer et lancer'));
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(useSettingsStore.getState()[name === 'Largeur' ? 'labelWidthMm' : 'labelHeightMm']).toBe(62);
  });

  it('says beside the disabled buttons what they need', async () => {
    const { user, field, button } = renderSetup();
    const needs = (text: string) => {
      expect(button('Tester la connexion')).toHaveAccessibleDescription(text);
      expect(button('Enregistrer et lancer')).toHaveAccessibleDescription(text);
    };
    needs("Saisissez le jeton d'API pour tester ou enregistrer.");
    await user.clear(field("URL de l'API"));
    needs("Saisissez l'URL de l'API et le jeton pour tester ou enregistrer.");
    await user.type(field("Jeton d'API (Bearer Token)"), 't');
    needs("Saisissez l'URL de l'API pour tester ou enregistrer.");
    await user.type(field("URL de l'API"), 'mock://festival');
    expect(button('Enregistrer et lancer')).toBeEnabled();
    expect(button('Enregistrer et lancer')).not.toHaveAccessibleDescription();
  });

  it('saves the form in full on Enter and opens "/"', async () => {
    const { user, field, button, router } = renderSetup();
    await user.clear(field("URL de l'API"));
    await user.type(field("URL de l'API"), 'mock://festival');
    await user.type(field('Code PIN (optionnel)'), '12');
    await user.click(screen.getByRole('radio', { name: 'Sombre' }));
    await user.click(screen.getByRole('radio', { name: 'En cours' }));
    await user.click(button('Retour groupé'));
    await user.click(button('Consommation'));
    await user.type(field('Synonymes de recherche'), 'perceuse: drill');
    await user.type(field("Jeton d'API (Bearer Token)"), 'secret{Enter}');

    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(useConfigStore.getState()).toMatchObject({
      apiBaseUrl: 'mock://festival',
      apiToken: 'secret',
      pin: '12',
      isConfigured: true,
    });
    expect(useSettingsStore.getState()).toMatchObject({
      theme: 'dark',
      initialRentalStatus: 'ongoing',
      showBulkReturnNav: false,
      showConsumptionMode: true,
      searchSynonyms: 'perceuse: drill',
      labelWidthMm: 90,
      labelHeightMm: 29,
    });
  });

  it('applies the scan sound toggle at once, without saving', async () => {
    const { user } = renderSetup();
    await user.click(screen.getByRole('button', { name: /^Son de scan,/ }));
    expect(useSettingsStore.getState().soundEnabled).toBe(false);
    expect(useConfigStore.getState().isConfigured).toBe(false);
    expect(screen.getByRole('button', { name: /^Son de scan,/ })).toHaveTextContent('Désactivé');
  });
});

describe('connection test', () => {
  async function runTest(url: string, token: string) {
    const ctx = renderSetup();
    await ctx.user.clear(ctx.field("URL de l'API"));
    await ctx.user.type(ctx.field("URL de l'API"), url);
    await ctx.user.type(ctx.field("Jeton d'API (Bearer Token)"), token);
    await ctx.user.click(ctx.button('Tester la connexion'));
    return ctx;
  }

  it('reports success and keeps the tested URL and token', async () => {
    await runTest('https://ok.test/api/v1', GOOD_TOKEN);
    expect(await screen.findByText('Connexion réussie — authentification OK ✓')).toBeInTheDocument();
    expect(useConfigStore.getState()).toMatchObject({
      apiBaseUrl: 'https://ok.test/api/v1',
      apiToken: GOOD_TOKEN,
      isConfigured: true,
    });
    expect(fetch).toHaveBeenCalledWith(expect.stringMatching(/^https:\/\/ok\.test\/api\/v1\/renters\?per_page=1$/), expect.anything());
  });

  it.each([
    { url: 'https://ok.test/api/v1', token: 'wrong', message: 'Jeton invalide ou expiré (HTTP 401).' },
    { url: 'https://broken.test/api/v1', token: GOOD_TOKEN, message: 'Erreur serveur (HTTP 500).' },
    { url: 'https://down.test/api/v1', token: GOOD_TOKEN, message: "Serveur injoignable — vérifiez l'URL et votre connexion." },
  ])('shows "$message" and puts the previous configuration back', async ({ url, token, message }) => {
    act(() => {
      void useConfigStore.getState().configure('https://before.test/api/v1', 'before-token');
    });
    await runTest(url, token);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(useConfigStore.getState()).toMatchObject({
      apiBaseUrl: 'https://before.test/api/v1',
      apiToken: 'before-token',
      isConfigured: true,
    });
  });

  it('leaves a kiosk that was not configured unconfigured after a failed test', async () => {
    await runTest('https://ok.test/api/v1', 'wrong');
    await screen.findByRole('alert');
    expect(useConfigStore.getState()).toMatchObject({
      apiBaseUrl: DEFAULT_API_BASE_URL,
      apiToken: '',
      isConfigured: false,
    });
  });

  it.each([
    {
      name: 'saved',
      act: async ({ button }: Awaited<ReturnType<typeof runTest>>) => {
        await userEvent.click(button('Enregistrer et lancer'));
      },
      kept: { apiBaseUrl: 'https://later.test/api/v1', apiToken: GOOD_TOKEN, isConfigured: true },
    },
    {
      name: 'a payload applied',
      act: async () => {
        fireEvent.change(screen.getByPlaceholderText('LDR-CFG:1:… ou JSON brut'), { target: { value: encodePayload(PAYLOAD) } });
        await userEvent.click(screen.getByRole('button', { name: 'Appliquer la configuration' }));
        await userEvent.click(await screen.findByRole('button', { name: 'Appliquer' }));
        await screen.findByText('Configuration appliquée — mode kiosk activé au démarrage.');
      },
      kept: { apiBaseUrl: PAYLOAD.apiBaseUrl, apiToken: PAYLOAD.apiToken, isConfigured: true },
    },
  ])('keeps what was $name while a test ran when that test then fails', async ({ act: interrupt, kept }) => {
    const ctx = await runTest('https://later.test/api/v1', GOOD_TOKEN);
    await interrupt(ctx);
    await act(async () => failLater());
    expect(useConfigStore.getState()).toMatchObject(kept);
  });

  it.each([
    { change: 'the URL is edited', edit: (c: Awaited<ReturnType<typeof runTest>>) => c.user.type(c.field("URL de l'API"), '2') },
    { change: 'the token is edited', edit: (c: Awaited<ReturnType<typeof runTest>>) => c.user.type(c.field("Jeton d'API (Bearer Token)"), '{Backspace}') },
    {
      change: 'a payload is applied',
      edit: async () => {
        fireEvent.change(screen.getByPlaceholderText('LDR-CFG:1:… ou JSON brut'), { target: { value: encodePayload(PAYLOAD) } });
        await userEvent.click(screen.getByRole('button', { name: 'Appliquer la configuration' }));
        await userEvent.click(await screen.findByRole('button', { name: 'Appliquer' }));
        await screen.findByText('Configuration appliquée — mode kiosk activé au démarrage.');
      },
    },
  ])('takes a shown result away when $change', async ({ edit }) => {
    const ctx = await runTest('https://ok.test/api/v1', GOOD_TOKEN);
    await screen.findByText('Connexion réussie — authentification OK ✓');
    await edit(ctx);
    expect(screen.queryByText('Connexion réussie — authentification OK ✓')).not.toBeInTheDocument();
  });

  it('shows no result for values edited while their test ran', async () => {
    const ctx = await runTest('https://later.test/api/v1', GOOD_TOKEN);
    await ctx.user.type(ctx.field("URL de l'API"), '2');
    expect(ctx.button('Test en cours…')).toBeDisabled();
    await act(async () => failLater());
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(ctx.button('Tester la connexion')).toBeEnabled();
  });

  it.each([
    { url: 'https://evil.example/api/v1', text: "Adresse refusée — ce kiosk ne peut joindre que les adresses https du service Ledrona ; vérifiez l'URL de l'API." },
    { url: 'app.ledrona.ch/api/v1', text: 'Adresse invalide — saisissez une URL complète, par exemple https://app.ledrona.ch/api/v1.' },
  ])('names the cause when the host refuses "$url"', async ({ url, text }) => {
    // The host's HTTP service refuses such addresses before sending anything.
    const host = installFakeHost({
      http_open: (args) => {
        throw new Error(`url not allowed on the configured scope: ${String(args.url)}`);
      },
    });
    await runTest(url, GOOD_TOKEN);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(host.names()).toEqual(['http_open']);
  });

  it('shows the testing state and disables the button while the test runs', async () => {
    const { button } = await runTest('https://slow.test/api/v1', GOOD_TOKEN);
    expect(button('Test en cours…')).toBeDisabled();
  });
});

describe('quick setup', () => {
  async function paste(text: string) {
    const ctx = renderSetup();
    fireEvent.change(screen.getByPlaceholderText('LDR-CFG:1:… ou JSON brut'), { target: { value: text } });
    await ctx.user.click(ctx.button('Appliquer la configuration'));
    return ctx;
  }

  it('confirms a pasted payload with the token masked, applies it and refills the form', async () => {
    const { field } = await paste(`  ${encodePayload(PAYLOAD)}\n`);
    const dialog = await screen.findByRole('dialog', { name: 'Appliquer cette configuration ?' });
    expect(within(dialog).getByText('URL : https://depot.ledrona.ch/api/v1')).toBeInTheDocument();
    expect(within(dialog).getByText('Jeton : abcd…wxyz (39 chars)')).toBeInTheDocument();
    expect(within(dialog).getByText('PIN défini')).toBeInTheDocument();
    expect(within(dialog).getByText('Mode kiosk activé au démarrage')).toBeInTheDocument();
    expect(useConfigStore.getState().isConfigured).toBe(false);

    await userEvent.click(within(dialog).getByRole('button', { name: 'Appliquer' }));
    expect(await screen.findByText('Configuration appliquée — mode kiosk activé au démarrage.')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(screen.getByTestId('provisioning-ok')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('LDR-CFG:1:… ou JSON brut')).toHaveValue('');
    expect(field("URL de l'API").value).toBe(PAYLOAD.apiBaseUrl);
    expect(field("Jeton d'API (Bearer Token)").value).toBe(PAYLOAD.apiToken);
    expect(field('Code PIN (optionnel)').value).toBe('2580');
    expect(screen.getByRole('radio', { name: 'Sombre' })).toHaveAttribute('aria-checked', 'true');
    expect(screen.getByRole('button', { name: /^Impression d'étiquettes,/ })).toHaveTextContent('Activé');
    expect(field("Imprimante d'étiquettes").value).toBe('Zebra_GK420');
    expect(field('Largeur').value).toBe('62');
    expect(field('Hauteur').value).toBe('40');
    expect(screen.getByRole('button', { name: 'Cockpit' })).toHaveAttribute('aria-pressed', 'false');
    expect(screen.getByRole('button', { name: 'Consommation' })).toHaveAttribute('aria-pressed', 'true');
    expect(useConfigStore.getState()).toMatchObject({ isConfigured: true, pin: '2580' });
    expect(useAppStore.getState().isKioskMode).toBe(true);
  });

  it('opens the confirmation on its apply button, so Enter applies', async () => {
    const { user } = await paste(encodePayload(PAYLOAD));
    const dialog = await screen.findByRole('dialog', { name: 'Appliquer cette configuration ?' });
    await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Appliquer' })).toHaveFocus());
    await user.keyboard('{Enter}');
    expect(await screen.findByText('Configuration appliquée — mode kiosk activé au démarrage.')).toBeInTheDocument();
  });

  it('speaks the language the payload switched to in its notice', async () => {
    await paste(encodePayload({ ...PAYLOAD, language: 'en', kioskOnLaunch: false }));
    await userEvent.click(await screen.findByRole('button', { name: 'Appliquer' }));
    expect(await screen.findByText('Configuration applied — you can save.')).toBeInTheDocument();
    expect(screen.getByRole('heading', { level: 1 })).not.toHaveTextContent('Configuration du kiosk');
  });

  it.each([
    { token: '12345678', mask: '••••' },
    { token: 'x'.repeat(40), mask: 'xxxx…xxxx (40 chars)' },
  ])('masks a token of $token.length characters as "$mask"', async ({ token, mask }) => {
    await paste(JSON.stringify({ version: 1, apiBaseUrl: 'https://a.test', apiToken: token }));
    expect(screen.getByText(`Jeton : ${mask}`)).toBeInTheDocument();
    expect(screen.queryByText('PIN défini')).not.toBeInTheDocument();
    expect(screen.queryByText('Mode kiosk activé au démarrage')).not.toBeInTheDocument();
  });

  it('discards the payload on cancel', async () => {
    await paste(encodePayload(PAYLOAD));
    await userEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(useConfigStore.getState()).toMatchObject({ isConfigured: false, apiToken: '' });
    expect(useToastStore.getState().toasts).toEqual([]);
  });

  it('reports an invalid payload in a toast and clears the error mark on editing', async () => {
    await paste('hello');
    expect(await screen.findByText('Configuration invalide : Expected payload to start with "LDR-CFG:"')).toBeInTheDocument();
    expect(screen.getByTestId('provisioning-failed')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText('LDR-CFG:1:… ou JSON brut'), { target: { value: 'hello!' } });
    expect(screen.queryByTestId('provisioning-failed')).not.toBeInTheDocument();
  });

  it('opens the confirmation for a scanned configuration code and ignores other codes', async () => {
    renderSetup();
    await scan('ITM-MAG-001');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(useToastStore.getState().toasts).toEqual([]);
    await scan(encodePayload(PAYLOAD));
    expect(await screen.findByRole('dialog', { name: 'Appliquer cette configuration ?' })).toBeInTheDocument();
  });

  it('lets a code scanned into the text area land there instead of being parsed', async () => {
    renderSetup();
    const user = userEvent.setup();
    const area = screen.getByPlaceholderText('LDR-CFG:1:… ou JSON brut');
    await user.click(area);
    const code = encodePayload(PAYLOAD);
    await user.keyboard(code);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(area).toHaveValue(code);
  });

  it('highlights the panel while a file is dragged over it and parses the dropped file', async () => {
    renderSetup();
    const panel = screen.getByRole('region', { name: 'Configuration rapide (QR / fichier)' });
    fireEvent.dragOver(panel, { dataTransfer: { dropEffect: 'none', files: [] } });
    expect(screen.getByText('Drop provisioning.json here')).toBeInTheDocument();
    fireEvent.dragLeave(panel, { relatedTarget: null });
    expect(screen.queryByText('Drop provisioning.json here')).not.toBeInTheDocument();

    const content = `\n${JSON.stringify(PAYLOAD)}\n`;
    // jsdom's File has no text(); the web views have.
    const file = Object.assign(new File([content], 'provisioning.json'), { text: async () => content });
    fireEvent.dragOver(panel, { dataTransfer: { dropEffect: 'none', files: [file] } });
    fireEvent.drop(panel, { dataTransfer: { files: [file] } });
    expect(await screen.findByRole('dialog', { name: 'Appliquer cette configuration ?' })).toBeInTheDocument();
    expect(screen.queryByText('Drop provisioning.json here')).not.toBeInTheDocument();
  });
});

describe('leaving without saving', () => {
  function configured() {
    act(() => {
      void useConfigStore.getState().configure('https://app.ledrona.ch/api/v1', 'kept-token');
    });
  }

  it('offers the way back to the cockpit when opened from the settings button, and saves nothing', async () => {
    configured();
    const { user, field, button, router } = renderSetup({ state: FROM_SETTINGS_STATE });
    await user.clear(field("Jeton d'API (Bearer Token)"));
    expect(button('Enregistrer et lancer')).toBeDisabled();
    await user.click(button('Retour au cockpit'));
    expect(router.state.location.pathname).toBe('/cockpit');
    expect(useConfigStore.getState()).toMatchObject({ apiToken: 'kept-token', isConfigured: true });
  });

  it.each([
    { name: 'an unconfigured kiosk opened from the settings button', configure: false, state: FROM_SETTINGS_STATE },
    { name: 'a configured kiosk sent here otherwise', configure: true, state: undefined },
  ])('offers no way back for $name', ({ configure, state }) => {
    if (configure) configured();
    renderSetup({ state });
    expect(screen.queryByRole('button', { name: 'Retour au cockpit' })).not.toBeInTheDocument();
  });
});

describe('printer detection', () => {
  function fakeHost(listPrinters: () => Promise<unknown>) {
    window.webkit = {
      messageHandlers: {
        ledrona: {
          postMessage: ({ name }) => (name === 'list_printers' ? listPrinters() : Promise.resolve(null)),
        },
      },
    };
  }

  it('in a plain browser says detection is impossible and offers a text field', async () => {
    const { user } = renderSetup();
    await user.click(screen.getByRole('button', { name: /^Impression d'étiquettes,/ }));
    expect(
      await screen.findByText(
        'Détection auto échouée : Mode navigateur — détection impossible. Saisissez le nom manuellement.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Nom de l'imprimante (ex: Brother_QL-820NWB)")).toBeInTheDocument();
    expect(screen.getByText("Sans imprimante configurée, la boîte de dialogue du système s'ouvrira à chaque impression.")).toBeInTheDocument();
  });

  it('offers the detected queues with the dialog choice first', async () => {
    fakeHost(() => Promise.resolve(['Brother_QL', 'Zebra']));
    act(() => useSettingsStore.getState().setPrintEnabled(true));
    const { user } = renderSetup();
    const select = await screen.findByRole('combobox', { name: "Imprimante d'étiquettes" });
    expect(within(select).getAllByRole('option').map((o) => o.textContent)).toEqual([
      'Aucune (boîte de dialogue)',
      'Brother_QL',
      'Zebra',
    ]);
    await user.selectOptions(select, 'Zebra');
    expect(screen.getByText('Impression directe — un clic pour imprimer.')).toBeInTheDocument();
  });

  it('shows a spinner during a manual detection and the host error when it fails', async () => {
    let reject: (e: Error) => void = () => undefined;
    fakeHost(() => Promise.resolve([]));
    act(() => useSettingsStore.getState().setPrintEnabled(true));
    const { user } = renderSetup();
    fakeHost(() => new Promise((_, r) => (reject = r)));
    const refresh = screen.getByRole('button', { name: 'Détecter les imprimantes' });
    await user.click(refresh);
    expect(screen.getByTestId('printer-spinner')).toBeInTheDocument();
    expect(refresh).toBeDisabled();
    await act(async () => reject(new Error('lpstat failed')));
    expect(screen.getByText('Détection auto échouée : lpstat failed')).toBeInTheDocument();
    expect(screen.queryByTestId('printer-spinner')).not.toBeInTheDocument();
  });

  it('drops a result that arrives after printing was switched off', async () => {
    let resolve: (list: string[]) => void = () => undefined;
    fakeHost(() => new Promise((r) => (resolve = r)));
    act(() => useSettingsStore.getState().setPrintEnabled(true));
    const { user } = renderSetup();
    const toggle = screen.getByRole('button', { name: /^Impression d'étiquettes,/ });
    await user.click(toggle);
    await act(async () => resolve(['Late_Printer']));
    fakeHost(() => Promise.resolve([]));
    await user.click(toggle);
    expect(screen.queryByRole('combobox')).not.toBeInTheDocument();
    expect(screen.queryByText('Late_Printer')).not.toBeInTheDocument();
  });
});
