import { CircleAlert } from 'lucide-react';
import { useTranslation } from 'react-i18next';

/** Why the kiosk is on its setup screen after the service refused its token. */
export function TokenRefusedNotice() {
  const { t } = useTranslation();
  return (
    <p
      role="alert"
      className="flex items-center gap-3 rounded-xl border border-red-300 bg-red-50 px-4 py-3 text-base font-medium text-red-800 dark:border-red-700 dark:bg-red-950 dark:text-red-200"
    >
      <CircleAlert aria-hidden className="size-6 shrink-0" />
      {t('setup.tokenRefused')}
    </p>
  );
}
