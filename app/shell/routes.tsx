import type { ComponentType } from 'react';
import type { RouteObject } from 'react-router';
import { NotFound } from './not-found';
import { RethrowToTop } from './rethrow-to-top';
import { forwardFromRoot, requireConfigured } from './route-guard';
import { RouteErrorNotice } from './route-error-notice';
import { ShellLayout } from './shell-layout';

function NothingYet() {
  return null;
}

// A screen's code loads when its route is first entered, so the first screen
// brings only its own. The router waits for it (and for the guard) before it
// shows the route: no fallback is ever drawn in its place.
const screen = (load: () => Promise<ComponentType>) => async () => ({ Component: await load() });

const setupScreen = screen(() => import('../setup/setup-screen').then((m) => m.SetupScreen));
const cockpitScreen = screen(() => import('../workflows/cockpit/cockpit-screen').then((m) => m.CockpitScreen));
const bulkReturnScreen = screen(() => import('../workflows/bulk-return/bulk-return-screen').then((m) => m.BulkReturnScreen));
const wizardScreen = screen(() => import('../workflows/wizard/wizard-screen').then((m) => m.WizardScreen));
const holdersScreen = screen(() => import('../workflows/holders/holders-screen').then((m) => m.HoldersScreen));

/** The shell and its six routes, plus the not-found fallback. */
export function createRouteTree(): RouteObject[] {
  return [
    {
      path: '/',
      element: <ShellLayout />,
      errorElement: <RethrowToTop />,
      // Nothing to show while the guard decides and the first screen loads.
      HydrateFallback: NothingYet,
      children: [
        {
          // A screen that fails to render is replaced by a notice inside the shell.
          errorElement: <RouteErrorNotice />,
          children: [
            { index: true, loader: forwardFromRoot },
            { path: 'setup', lazy: setupScreen },
            { path: 'cockpit', loader: requireConfigured, lazy: cockpitScreen },
            { path: 'bulk-return', loader: requireConfigured, lazy: bulkReturnScreen },
            { path: 'wizard', loader: requireConfigured, lazy: wizardScreen },
            { path: 'holders', loader: requireConfigured, lazy: holdersScreen },
            { path: '*', loader: requireConfigured, element: <NotFound /> },
          ],
        },
      ],
    },
  ];
}
