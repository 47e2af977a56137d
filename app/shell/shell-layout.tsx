import { useCallback, useState } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router';
import { useAppStore } from '../config/app-store';
import { useConfigStore } from '../config/config-store';
import { MonitoredConnectionIndicator } from './connection/monitored-connection-indicator';
import { FROM_SETTINGS_STATE } from '../setup/navigation-state';
import { NavBar } from './nav-bar';
import type { PinPurpose } from './pin-dialog';
import { StatusCorner } from './status-corner';
import { lazyDialog } from '../ui/lazy-dialog';
import { Toaster } from '../ui/toaster';
import { useKioskModeSync } from './use-kiosk-mode-sync';
import { useKioskShortcuts } from './use-kiosk-shortcuts';
import { useQueuedWorkFollowing } from './use-queued-work-following';
import { useThemeSync } from './use-theme-sync';

const PinDialog = lazyDialog(
  () => import('./pin-dialog').then((m) => m.PinDialog),
  (props) => props.purpose !== null,
);

/** The frame around every screen: navigation, content, PIN gate, notices. */
export function ShellLayout() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const [pinPurpose, setPinPurpose] = useState<PinPurpose | null>(null);

  useThemeSync();
  useKioskModeSync();
  useQueuedWorkFollowing();

  const perform = useCallback(
    (purpose: PinPurpose) => {
      if (purpose === 'settings') void navigate('/setup', { state: FROM_SETTINGS_STATE });
      else useAppStore.getState().setKioskMode(false);
    },
    [navigate],
  );

  // The PIN guards opening the settings and leaving kiosk mode; no PIN, no gate.
  const request = useCallback(
    (purpose: PinPurpose) => {
      if (useConfigStore.getState().pin !== '') setPinPurpose(purpose);
      else perform(purpose);
    },
    [perform],
  );

  useKioskShortcuts(() => request('exit-kiosk'));

  return (
    <div className="flex h-full flex-col">
      {pathname !== '/setup' && <NavBar onSettings={() => request('settings')} />}
      <div className="relative min-h-0 flex-1">
        <main className="h-full overflow-auto">
          <Outlet />
        </main>
        <StatusCorner>
          <MonitoredConnectionIndicator />
        </StatusCorner>
      </div>
      <PinDialog
        purpose={pinPurpose}
        onClose={() => setPinPurpose(null)}
        onAccepted={(purpose) => {
          setPinPurpose(null);
          perform(purpose);
        }}
      />
      <Toaster />
    </div>
  );
}
