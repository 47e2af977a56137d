import { useCallback, useEffect, useMemo, useState } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router';
import { useAppStore } from '../config/app-store';
import { useConfigStore } from '../config/config-store';
import { MonitoredConnectionIndicator } from './connection/monitored-connection-indicator';
import { FROM_SETTINGS_STATE, openedFromSettings } from '../setup/navigation-state';
import { isTokenRefusal, SETUP_PATH } from '../service/api-config';
import { NavBar } from './nav-bar';
import type { PinPurpose } from './pin-dialog';
import { SetupLock } from './setup-lock';
import { StatusCorner } from './status-corner';
import { lazyDialog } from '../ui/lazy-dialog';
import { Toaster } from '../ui/toaster';
import { useKioskModeSync } from './use-kiosk-mode-sync';
import { useKioskShortcuts } from './use-kiosk-shortcuts';
import { useQueuedWorkFollowing } from './use-queued-work-following';
import { useStatusReport } from './use-status-report';
import { useThemeSync } from './use-theme-sync';

const PinDialog = lazyDialog(
  () => import('./pin-dialog').then((m) => m.PinDialog),
  (props) => props.purpose !== null,
);

/**
 * The form that holds the token and the PIN is a supervisor's, however the
 * kiosk got there (a rejected token, a reload); an unconfigured kiosk has
 * nothing to protect yet.
 */
function isSetupLockedOnArrival(pathname: string, state: unknown): boolean {
  const { isConfigured, pin } = useConfigStore.getState();
  return pathname === SETUP_PATH && isConfigured && pin !== '' && !openedFromSettings(state);
}

/** The frame around every screen: navigation, content, PIN gate, notices. */
export function ShellLayout() {
  const navigate = useNavigate();
  const { pathname, search, state, key } = useLocation();
  const [pinPurpose, setPinPurpose] = useState<PinPurpose | null>(null);

  useThemeSync();
  useKioskModeSync();
  useQueuedWorkFollowing();
  useStatusReport();

  const perform = useCallback(
    (purpose: PinPurpose) => {
      // Unlocked in place, the setup screen keeps saying why it is shown.
      const unlocking = pathname === SETUP_PATH;
      if (purpose === 'settings') void navigate({ pathname: SETUP_PATH, search: unlocking ? search : '' }, { state: FROM_SETTINGS_STATE, replace: unlocking });
      else useAppStore.getState().setKioskMode(false);
    },
    [navigate, pathname, search],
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

  // Decided on arrival: a payload applied on the open form locks nothing.
  const setupLocked = useMemo(() => isSetupLockedOnArrival(pathname, state), [key]);
  // The PIN the lock asked for goes with it when the kiosk moves on by
  // itself (a provisioning file applied at start leaves for the cockpit).
  useEffect(() => {
    if (!setupLocked) setPinPurpose((shown) => (shown === 'settings' ? null : shown));
  }, [setupLocked]);

  return (
    <div className="flex h-full flex-col">
      {pathname !== SETUP_PATH && <NavBar onSettings={() => request('settings')} />}
      <div className="relative min-h-0 flex-1">
        <main className="h-full overflow-auto">
          {setupLocked ? <SetupLock tokenRefused={isTokenRefusal(search)} onUnlock={() => request('settings')} /> : <Outlet />}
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
