import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { DialogFrame } from '../ui/dialog-frame';
import { isFlagSet, maskToken, type ProvisioningPayload } from '../config/provisioning';

interface Props {
  payload: ProvisioningPayload | null;
  onCancel: () => void;
  onConfirm: (payload: ProvisioningPayload) => void;
}

/** Shows what a parsed payload would set, token masked, before it is applied. */
export function ProvisioningConfirmDialog({ payload, onCancel, onConfirm }: Props) {
  const { t } = useTranslation();
  const apply = useRef<HTMLButtonElement>(null);
  return (
    <DialogFrame
      open={payload !== null}
      onOpenChange={(open) => !open && onCancel()}
      title={t('setup.provisioning.confirmTitle')}
      // Enter applies what the person came to apply; Escape still cancels.
      onOpenAutoFocus={(e) => {
        e.preventDefault();
        apply.current?.focus();
      }}
    >
      {payload && (
        <>
          <ul className="flex list-disc flex-col gap-2 pl-6 text-lg break-all">
            <li>{t('setup.provisioning.confirmUrl', { url: payload.apiBaseUrl })}</li>
            <li>{t('setup.provisioning.confirmToken', { token: maskToken(payload.apiToken) })}</li>
            {payload.pin !== undefined && payload.pin !== '' && <li>{t('setup.provisioning.confirmPin')}</li>}
            {isFlagSet(payload.kioskOnLaunch) && <li>{t('setup.provisioning.confirmKiosk')}</li>}
          </ul>
          <div className="mt-2 grid grid-cols-2 gap-3">
            <button
              type="button"
              onClick={onCancel}
              className="h-14 rounded-xl border-2 border-slate-300 text-lg font-medium hover:bg-slate-50 dark:border-slate-600 dark:hover:bg-slate-800"
            >
              {t('setup.provisioning.confirmCancel')}
            </button>
            <button
              ref={apply}
              type="button"
              onClick={() => onConfirm(payload)}
              className="h-14 rounded-xl bg-primary-600 text-lg font-semibold text-white hover:bg-primary-700"
            >
              {t('setup.provisioning.confirmConfirm')}
            </button>
          </div>
        </>
      )}
    </DialogFrame>
  );
}
