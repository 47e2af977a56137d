import type { RouteObject } from 'react-router';
import { SetupScreen } from '../config/setup/setup-screen';
import { BulkReturnScreen } from '../workflows/bulk-return/bulk-return-screen';
import { CockpitScreen } from '../workflows/cockpit/cockpit-screen';
import { HoldersScreen } from '../workflows/holders/holders-screen';
import { WizardScreen } from '../workflows/wizard/wizard-screen';
import { NotFound } from './not-found';
import { RethrowToTop } from './rethrow-to-top';
import { RootRedirect } from './root-redirect';
import { requireConfigured } from './route-guard';
import { RouteErrorNotice } from './route-error-notice';
import { ShellLayout } from './shell-layout';

function NothingYet() {
  return null;
}

/** The shell and its six routes, plus the not-found fallback. */
export function createRouteTree(): RouteObject[] {
  return [
    {
      path: '/',
      element: <ShellLayout />,
      errorElement: <RethrowToTop />,
      // The guard loaders are synchronous; nothing to show while they run.
      HydrateFallback: NothingYet,
      children: [
        {
          // A screen that fails to render is replaced by a notice inside the shell.
          errorElement: <RouteErrorNotice />,
          children: [
            { index: true, loader: requireConfigured, element: <RootRedirect /> },
            { path: 'setup', element: <SetupScreen /> },
            { path: 'cockpit', loader: requireConfigured, element: <CockpitScreen /> },
            { path: 'bulk-return', loader: requireConfigured, element: <BulkReturnScreen /> },
            { path: 'wizard', loader: requireConfigured, element: <WizardScreen /> },
            { path: 'holders', loader: requireConfigured, element: <HoldersScreen /> },
            { path: '*', loader: requireConfigured, element: <NotFound /> },
          ],
        },
      ],
    },
  ];
}
