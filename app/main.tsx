// 1. Language and catalogs, before anything else is evaluated.
import { startCatalogReady } from './shell/init-catalogs';
import '../assets/style.css';
// 1. The stores restore themselves from local storage as they are created.
import './config/app-store';
import './config/settings-store';
import { QueryClientProvider } from '@tanstack/react-query';
import { PersistQueryClientProvider } from '@tanstack/react-query-persist-client';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter, RouterProvider } from 'react-router';
import { useConfigStore } from './config/config-store';
import { setConfigSource } from './service/api-client';
import { queryClient, queryKeys, queryPersistOptions } from './service/query-client';
import { RenderErrorBoundary } from './shell/render-error-boundary';
import { createRouteTree } from './shell/routes';

/** Token restore, then — still unconfigured — the provisioning file. */
async function restoreConfiguration(navigate: (path: string) => void): Promise<void> {
  try {
    await useConfigStore.getState().loadApiTokenFromKeyring();
  } catch (error) {
    console.error('[config] keychain hydrate failed:', error);
  }
  if (useConfigStore.getState().isConfigured) return;
  // Only an unconfigured kiosk loads the provisioning code at start.
  try {
    const { applyProvisioningFileAtStart } = await import('./config/provisioning');
    await applyProvisioningFileAtStart(navigate);
  } catch (error) {
    console.warn('[provisioning] failed to apply provisioning.json:', error);
  }
}

// 2. Route tree.
const routes = createRouteTree();

// 3. The API client reads URL and token from the configuration store at every request.
setConfigSource(() => useConfigStore.getState());

// 4. Not awaited: the first screen shows while the restore runs. Its first
// step completes after this script, so the router below exists by then.
void restoreConfiguration((path) => void router.navigate(path));

// 5. Router.
const router = createBrowserRouter(routes);

// 6. Render, once the start language's texts are in: error screen around
// the query cache around the router.
const container = document.getElementById('root');
if (!container) throw new Error('The host page has no #root element');

const persistOptions = queryPersistOptions();
const app = <RouterProvider router={router} />;

// The stored open rentals show at once, and are asked again whatever their
// age: another kiosk may have lent or taken back since this one stopped.
const refetchOpenRentals = () => queryClient.invalidateQueries({ queryKey: queryKeys.openRentals() });

void startCatalogReady.then(() =>
  createRoot(container).render(
    <StrictMode>
      <RenderErrorBoundary>
        {persistOptions ? (
          <PersistQueryClientProvider client={queryClient} persistOptions={persistOptions} onSuccess={refetchOpenRentals}>
            {app}
          </PersistQueryClientProvider>
        ) : (
          <QueryClientProvider client={queryClient}>{app}</QueryClientProvider>
        )}
      </RenderErrorBoundary>
    </StrictMode>,
  ),
);
