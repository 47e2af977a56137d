import { ArrowLeft, LockKeyhole } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { TokenRefusedNotice } from '../setup/token-refused-notice';

interface SetupLockProps {
  tokenRefused: boolean;
  /** Asks for the PIN; asked once at once. */
  onUnlock: () => void;
}

/**
 * In place of the setup screen of a configured kiosk with a PIN, reached
 * otherwise than through the settings button: a rejected token, a reload.
 */
export function SetupLock({ tokenRefused, onUnlock }: SetupLockProps) {
  const { t } = useTranslation();
  // Asked once per showing: a cancelled PIN dialog leaves the button below.
  const askAtOnce = useRef(onUnlock);
  useEffect(() => askAtOnce.current(), []);

  return (
    <div className="flex h-full items-center justify-center p-6">
      <div className="flex max-w-xl flex-col items-center gap-6 rounded-3xl border border-slate-200 bg-white p-8 text-center dark:border-slate-800 dark:bg-slate-900">
        <LockKeyhole aria-hidden className="size-12 text-primary-600 dark:text-primary-400" />
        <h1 className="text-3xl font-bold">{t('pin.settingsAccess')}</h1>
        {tokenRefused ? <TokenRefusedNotice /> : <p className="text-lg">{t('pin.enterPin')}</p>}
        <button
          type="button"
          onClick={onUnlock}
          className="h-14 w-full rounded-xl bg-primary-700 px-6 text-lg font-semibold text-white hover:bg-primary-800"
        >
          {t('pin.unlock')}
        </button>
        {!tokenRefused && (
          <Link
            to="/cockpit"
            className="flex min-h-12 items-center gap-2 rounded-xl border border-slate-300 px-4 text-base font-medium text-slate-800 hover:bg-slate-50 dark:border-slate-600 dark:text-slate-100 dark:hover:bg-slate-800"
          >
            <ArrowLeft aria-hidden className="size-5" />
            {t('setup.backToCockpit')}
          </Link>
        )}
      </div>
    </div>
  );
}
