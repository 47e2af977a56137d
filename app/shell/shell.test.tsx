import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { QueryClientProvider } from '@tanstack/react-query';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { useAppStore } from '../config/app-store';
import { useConfigStore } from '../config/config-store';
import { useSettingsStore } from '../config/settings-store';
import { initI18n } from '../i18n/i18n';
import { createKioskQueryClient } from '../service/query-client';
import { createRouteTree } from './routes';

beforeAll(() => {
  initI18n('fr');
});

beforeEach(() => {
  localStorage.clear();
  act(() => {
    useConfigStore.setState({ isConfigured: true, pin: '', apiBaseUrl: 'mock://festival', apiToken: 't' });
    useAppStore.getState().setKioskMode(false);
    useSettingsStore.getState().setShowCockpitNav(true);
    useSettingsStore.getState().setShowBulkReturnNav(true);
  });
});

function renderShell(path: string) {
  const router = createMemoryRouter(createRouteTree(), { initialEntries: [path] });
  // The screens read the service through the query cache, as under main.tsx.
  render(
    <QueryClientProvider client={createKioskQueryClient()}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
  return router;
}

const path = (router: ReturnType<typeof renderShell>) => router.state.location.pathname;

function shortcut(init: KeyboardEventInit): boolean {
  // fireEvent returns false when the event's default action was prevented.
  return !fireEvent.keyDown(document.body, init);
}

describe('route guard', () => {
  it.each(['/cockpit', '/bulk-return', '/wizard', '/holders', '/', '/nowhere'])(
    'sends an unconfigured kiosk from %s to /setup',
    async (start) => {
      act(() => useConfigStore.setState({ isConfigured: false }));
      const router = renderShell(start);
      await waitFor(() => expect(path(router)).toBe('/setup'));
      expect(await screen.findByRole('heading', { name: 'Configuration du kiosk' })).toBeInTheDocument();
    },
  );

  it('forwards "/" to the cockpit when configured', async () => {
    const router = renderShell('/');
    await waitFor(() => expect(path(router)).toBe('/cockpit'));
  });

  it('shows a plain not-found text inside the shell for an unknown path', async () => {
    renderShell('/nowhere');
    expect(await screen.findByText('Page introuvable.')).toBeInTheDocument();
    expect(screen.getByRole('navigation')).toBeInTheDocument();
  });
});

describe('navigation bar', () => {
  it('hides the bar on /setup but keeps the version tag on every route', async () => {
    const router = renderShell('/setup');
    await screen.findByRole('heading', { name: 'Configuration du kiosk' });
    expect(screen.queryByRole('navigation')).not.toBeInTheDocument();
    expect(screen.getByText('v2.8.2')).toBeInTheDocument();
    expect(screen.getByText('Ledrona Kiosk v2.8.2')).toHaveAttribute('data-tooltip');
    await act(() => router.navigate('/holders'));
    expect(screen.getByRole('navigation')).toBeInTheDocument();
    expect(screen.getByText('v2.8.2')).toBeInTheDocument();
  });

  it('marks the entry of the current path', async () => {
    renderShell('/wizard');
    const nav = await screen.findByRole('navigation');
    expect(within(nav).getByRole('link', { name: 'Mode assisté' })).toHaveAttribute('aria-current', 'page');
    expect(within(nav).getByRole('link', { name: 'Cockpit' })).not.toHaveAttribute('aria-current');
  });

  it.each([
    { cockpit: true, bulk: true, shown: ['Cockpit', 'Retour groupé', 'Mode assisté', 'Qui détient ?'] },
    { cockpit: false, bulk: true, shown: ['Retour groupé'] },
    { cockpit: true, bulk: false, shown: ['Cockpit', 'Mode assisté', 'Qui détient ?'] },
    { cockpit: false, bulk: false, shown: [] },
  ])('shows the entries allowed by the flags (cockpit $cockpit, bulk return $bulk)', async ({ cockpit, bulk, shown }) => {
    act(() => {
      useSettingsStore.getState().setShowCockpitNav(cockpit);
      useSettingsStore.getState().setShowBulkReturnNav(bulk);
    });
    renderShell('/bulk-return');
    const nav = await screen.findByRole('navigation');
    expect(within(nav).queryAllByRole('link').map((l) => l.getAttribute('aria-label'))).toEqual(shown);
    expect(screen.getByRole('link', { name: 'Ledrona' })).toHaveAttribute('href', '/cockpit');
  });

  it('keeps a hidden entry reachable through the logo', async () => {
    act(() => useSettingsStore.getState().setShowCockpitNav(false));
    const router = renderShell('/bulk-return');
    await userEvent.click(await screen.findByRole('link', { name: 'Ledrona' }));
    expect(path(router)).toBe('/cockpit');
    expect(await screen.findByRole('tablist', { name: 'Modes' })).toBeInTheDocument();
  });
});

describe('settings button', () => {
  it('opens the setup screen at once without a PIN, with the way back to the cockpit', async () => {
    const router = renderShell('/holders');
    await userEvent.click(await screen.findByRole('button', { name: 'Accès aux paramètres' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Retour au cockpit' }));
    await waitFor(() => expect(path(router)).toBe('/cockpit'));
  });

  it('asks for the PIN when one is set and opens the setup screen once it is right', async () => {
    act(() => useConfigStore.getState().setPin('2468'));
    const router = renderShell('/cockpit');
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Accès aux paramètres' }));
    const dialog = await screen.findByRole('dialog', { name: 'Accès aux paramètres' });
    for (const d of '2468') await user.click(within(dialog).getByRole('button', { name: d }));
    await waitFor(() => expect(path(router)).toBe('/setup'));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});

describe('setup screen behind the PIN', () => {
  const typePin = async (pin: string) => {
    const dialog = await screen.findByRole('dialog', { name: 'Accès aux paramètres' });
    for (const d of pin) await userEvent.click(within(dialog).getByRole('button', { name: d }));
  };

  it('says why after a refused token and shows the form only once the PIN is right', async () => {
    act(() => useConfigStore.getState().setPin('2468'));
    const router = renderShell('/setup?reason=token-refused');
    const refused = "Le service a refusé le jeton d'accès : un responsable doit reconfigurer le kiosque";
    expect(await screen.findByText(refused)).toBeInTheDocument();
    expect(screen.queryByLabelText("Jeton d'API (Bearer Token)")).not.toBeInTheDocument();
    // Asked at once; a wrong PIN and a cancel leave the form closed.
    await typePin('1111');
    expect(await screen.findByText('Code PIN incorrect')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(screen.queryByLabelText("Jeton d'API (Bearer Token)")).not.toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Saisir le code PIN' }));
    await typePin('2468');
    expect(await screen.findByLabelText("Jeton d'API (Bearer Token)")).toBeInTheDocument();
    // The form keeps saying why it is shown.
    expect(screen.getByText(refused)).toBeInTheDocument();
    expect(router.state.location.search).toBe('?reason=token-refused');
  });

  it('locks a setup screen reached otherwise than by the settings button, with a way back', async () => {
    act(() => useConfigStore.getState().setPin('2468'));
    const router = renderShell('/setup');
    await screen.findByRole('dialog', { name: 'Accès aux paramètres' });
    await userEvent.keyboard('{Escape}');
    await userEvent.click(await screen.findByRole('link', { name: 'Retour au cockpit' }));
    await waitFor(() => expect(path(router)).toBe('/cockpit'));
  });

  it.each([
    { name: 'without a PIN', configured: true, pin: '' },
    { name: 'on an unconfigured kiosk', configured: false, pin: '2468' },
  ])('shows the form at once $name, with the reason', async ({ configured, pin }) => {
    act(() => useConfigStore.setState({ isConfigured: configured, pin }));
    renderShell('/setup?reason=token-refused');
    expect(await screen.findByLabelText("Jeton d'API (Bearer Token)")).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent("Le service a refusé le jeton d'accès");
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('lets the PIN go when the kiosk leaves the locked screen by itself', async () => {
    act(() => useConfigStore.getState().setPin('2468'));
    const router = renderShell('/setup');
    await screen.findByRole('dialog', { name: 'Accès aux paramètres' });
    await act(() => router.navigate('/cockpit'));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
  });

  it('stays open when a payload applied on the form sets a PIN', async () => {
    act(() => useConfigStore.setState({ isConfigured: false, pin: '' }));
    renderShell('/setup');
    await screen.findByLabelText("Jeton d'API (Bearer Token)");
    act(() => useConfigStore.setState({ isConfigured: true, pin: '2468' }));
    expect(screen.getByLabelText("Jeton d'API (Bearer Token)")).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});

describe('kiosk shortcuts', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each(['K', 'k'])('turns kiosk mode on with Ctrl+Shift+%s, taking the key from the page', async (key) => {
    renderShell('/cockpit');
    await screen.findByRole('navigation');
    expect(shortcut({ key, ctrlKey: true, shiftKey: true })).toBe(true);
    expect(useAppStore.getState().isKioskMode).toBe(true);
  });

  it.each([
    { name: 'Escape in kiosk mode', kiosk: true, init: { key: 'Escape' } },
    { name: 'Ctrl+Shift+Q in kiosk mode', kiosk: true, init: { key: 'Q', ctrlKey: true, shiftKey: true } },
  ])('leaves kiosk mode at once on $name when there is no PIN', async ({ kiosk, init }) => {
    act(() => useAppStore.getState().setKioskMode(kiosk));
    renderShell('/cockpit');
    await screen.findByRole('navigation');
    expect(shortcut(init)).toBe(true);
    expect(useAppStore.getState().isKioskMode).toBe(false);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('does nothing on Escape outside kiosk mode', async () => {
    act(() => useConfigStore.getState().setPin('1234'));
    renderShell('/cockpit');
    await screen.findByRole('navigation');
    expect(shortcut({ key: 'Escape' })).toBe(false);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('asks for the PIN on Ctrl+Shift+Q even outside kiosk mode', async () => {
    act(() => useConfigStore.getState().setPin('1234'));
    renderShell('/cockpit');
    await screen.findByRole('navigation');
    shortcut({ key: 'q', ctrlKey: true, shiftKey: true });
    expect(await screen.findByRole('dialog', { name: 'Quitter le mode kiosk' })).toBeInTheDocument();
  });

  it('leaves kiosk mode through the PIN on Escape, and an Escape that closes the dialog does not reopen it', async () => {
    act(() => {
      useConfigStore.getState().setPin('1234');
      useAppStore.getState().setKioskMode(true);
    });
    renderShell('/holders');
    await screen.findByRole('navigation');
    const user = userEvent.setup();
    await user.keyboard('{Escape}');
    expect(await screen.findByRole('dialog', { name: 'Quitter le mode kiosk' })).toBeInTheDocument();
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(useAppStore.getState().isKioskMode).toBe(true);

    await user.keyboard('{Escape}');
    const dialog = await screen.findByRole('dialog', { name: 'Quitter le mode kiosk' });
    for (const d of '1234') await user.click(within(dialog).getByRole('button', { name: d }));
    expect(useAppStore.getState().isKioskMode).toBe(false);
  });

  it('uses Cmd instead of Ctrl on Apple platforms', async () => {
    vi.stubGlobal('navigator', { ...navigator, platform: 'MacIntel', userAgent: 'Mozilla/5.0 (Macintosh)' });
    renderShell('/cockpit');
    await screen.findByRole('navigation');
    expect(shortcut({ key: 'K', ctrlKey: true, shiftKey: true })).toBe(false);
    expect(useAppStore.getState().isKioskMode).toBe(false);
    expect(shortcut({ key: 'K', metaKey: true, shiftKey: true })).toBe(true);
    expect(useAppStore.getState().isKioskMode).toBe(true);
  });
});

describe('kiosk mode window sync in the host', () => {
  let calls: Array<{ name: string; args: Record<string, unknown> }>;
  let failWith: string | null;

  beforeEach(() => {
    calls = [];
    failWith = null;
    window.webkit = {
      messageHandlers: {
        ledrona: {
          postMessage: (message) => {
            calls.push(message);
            return failWith ? Promise.reject(new Error(failWith)) : Promise.resolve(null);
          },
        },
      },
    };
  });

  afterEach(() => {
    delete window.webkit;
  });

  const windowCalls = () => calls.filter((c) => c.name.startsWith('window_'));

  it('restores a decorated window at first show, then follows each change, decorations first', async () => {
    renderShell('/cockpit');
    await waitFor(() => expect(windowCalls()).toHaveLength(2));
    act(() => useAppStore.getState().setKioskMode(true));
    await waitFor(() => expect(windowCalls()).toHaveLength(4));
    act(() => useAppStore.getState().setKioskMode(false));
    await waitFor(() => expect(windowCalls()).toHaveLength(6));
    expect(windowCalls()).toEqual([
      { name: 'window_set_decorations', args: { decorated: true } },
      { name: 'window_set_fullscreen', args: { fullscreen: false } },
      { name: 'window_set_decorations', args: { decorated: false } },
      { name: 'window_set_fullscreen', args: { fullscreen: true } },
      { name: 'window_set_decorations', args: { decorated: true } },
      { name: 'window_set_fullscreen', args: { fullscreen: false } },
    ]);
  });

  it('logs a failed window operation and keeps the flag', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    renderShell('/cockpit');
    await waitFor(() => expect(windowCalls()).toHaveLength(2));
    failWith = 'no window';
    act(() => useAppStore.getState().setKioskMode(true));
    await waitFor(() =>
      expect(warn).toHaveBeenCalledWith('[Kiosk] Failed to sync native fullscreen state:', expect.any(Error)),
    );
    expect(useAppStore.getState().isKioskMode).toBe(true);
  });
});

describe('theme', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    document.documentElement.classList.remove('dark');
  });

  it('applies dark and light, and under "system" follows the OS preference live', async () => {
    let listener: (() => void) | null = null;
    const media = {
      matches: false,
      addEventListener: (_: string, l: () => void) => (listener = l),
      removeEventListener: () => (listener = null),
    };
    // The cockpit's own layout queries get a media of their own, lest a late mount take the listener.
    const otherMedia = { matches: false, addEventListener: () => undefined, removeEventListener: () => undefined };
    vi.stubGlobal('matchMedia', (query: string) => (query === '(prefers-color-scheme: dark)' ? media : otherMedia));
    act(() => useSettingsStore.getState().setTheme('dark'));
    renderShell('/cockpit');
    await screen.findByRole('navigation');
    const dark = () => document.documentElement.classList.contains('dark');
    expect(dark()).toBe(true);
    act(() => useSettingsStore.getState().setTheme('light'));
    expect(dark()).toBe(false);
    act(() => useSettingsStore.getState().setTheme('system'));
    expect(dark()).toBe(false);
    media.matches = true;
    act(() => listener?.());
    expect(dark()).toBe(true);
    act(() => useSettingsStore.getState().setTheme('light'));
    expect(listener).toBeNull();
    expect(dark()).toBe(false);
  });
});
