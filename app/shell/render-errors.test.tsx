import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { QueryClientProvider } from '@tanstack/react-query';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { useConfigStore } from '../config/config-store';
import { initI18n } from '../i18n/i18n';
import { RenderErrorBoundary } from './render-error-boundary';
import { createRouteTree } from './routes';
import { createKioskQueryClient } from '../service/query-client';

const failures = vi.hoisted(() => ({ holders: false, navBar: false }));

vi.mock('../workflows/holders/holders-screen', () => ({
  HoldersScreen: () => {
    if (failures.holders) throw new Error('holders exploded');
    return <h1>Holders</h1>;
  },
}));

vi.mock('./nav-bar', async (importOriginal) => {
  const original = await importOriginal<typeof import('./nav-bar')>();
  return {
    NavBar: (props: Parameters<typeof original.NavBar>[0]) => {
      if (failures.navBar) throw new Error('shell exploded');
      return original.NavBar(props);
    },
  };
});

beforeAll(() => {
  initI18n('fr');
});

beforeEach(() => {
  failures.holders = false;
  failures.navBar = false;
  act(() => useConfigStore.setState({ isConfigured: true }));
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

function renderApp(path: string) {
  const router = createMemoryRouter(createRouteTree(), { initialEntries: [path] });
  render(
    <RenderErrorBoundary>
      <QueryClientProvider client={createKioskQueryClient()}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </RenderErrorBoundary>,
  );
  return router;
}

describe('render failures', () => {
  it('replaces only the failing screen with a notice whose details can be shown and hidden', async () => {
    failures.holders = true;
    const router = renderApp('/holders');
    expect(await screen.findByText('Cet écran a rencontré une erreur.')).toBeInTheDocument();
    expect(screen.queryByText(/holders exploded/)).not.toBeInTheDocument();
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Afficher les détails' }));
    expect(screen.getByText(/holders exploded/)).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Masquer les détails' }));
    expect(screen.queryByText(/holders exploded/)).not.toBeInTheDocument();

    // The shell stays usable: the bar still navigates.
    await user.click(screen.getByRole('link', { name: 'Cockpit' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/cockpit'));
    expect(await screen.findByRole('tablist', { name: 'Modes' })).toBeInTheDocument();
  });

  it('shows the render-error screen when the shell itself fails', async () => {
    failures.navBar = true;
    renderApp('/cockpit');
    expect(await screen.findByRole('heading', { name: 'Erreur de rendu' })).toBeInTheDocument();
    expect(screen.getByText('shell exploded')).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith('[ErrorBoundary]', expect.any(Error), expect.any(String));
  });

  it('keeps message and stack of a render failure with their line breaks', () => {
    function Boom(): never {
      const error = new Error('line one\nline two');
      error.stack = 'Error: line one\n    at Boom (boom.tsx:1:1)';
      throw error;
    }
    render(
      <RenderErrorBoundary>
        <Boom />
      </RenderErrorBoundary>,
    );
    const heading = screen.getByRole('heading', { name: 'Erreur de rendu' });
    expect(heading).toHaveStyle({ fontSize: '22px' });
    const alert = screen.getByRole('alert');
    expect(alert).toHaveStyle({ background: '#ffffff', color: '#8b0000' });
    expect(alert.querySelectorAll('pre')[0].textContent).toBe('line one\nline two');
    expect(alert.querySelectorAll('pre')[1].textContent).toBe('Error: line one\n    at Boom (boom.tsx:1:1)');
  });
});
