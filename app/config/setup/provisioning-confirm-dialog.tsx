import * as Dialog from '@radix-ui/react-dialog';
import { useTranslation } from 'react-i18next';
import { isFlagSet, maskToken, type ProvisioningPayload } from '../provisioning';

interface Props {
  payload: ProvisioningPayload | null;
  onCancel: () => void;
  onConfirm: (payload: ProvisioningPayload) => void;
}

/** Shows what a parsed payload would set, token masked, before it is applied. */
export function ProvisioningConfirmDialog({ payload, onCancel, onConfirm }: Props) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open={payload !== null} onOpenChange={(open) => !open && onCancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-slate-950/60" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed top-1/2 left-1/2 z-50 w-[calc(100vw-2rem)] max-w-lg -translate-x-1/2 -translate-y-1/2 rounded-2xl bg-white p-6 text-slate-900 shadow-2xl dark:bg-slate-900 dark:text-slate-100"
        >
          {payload && (
            <>
              <Dialog.Title className="text-2xl font-semibold">{t('setup.provisioning.confirmTitle')}</Dialog.Title>
              <ul className="mt-4 flex list-disc flex-col gap-2 pl-6 text-lg break-all">
                <li>{t('setup.provisioning.confirmUrl', { url: payload.apiBaseUrl })}</li>
                <li>{t('setup.provisioning.confirmToken', { token: maskToken(payload.apiToken) })}</li>
                {payload.pin !== undefined && payload.pin !== '' && <li>{t('setup.provisioning.confirmPin')}</li>}
                {isFlagSet(payload.kioskOnLaunch) && <li>{t('setup.provisioning.confirmKiosk')}</li>}
              </ul>
              <div className="mt-6 grid grid-cols-2 gap-3">
                <Dialog.Close asChild>
                  <button
                    type="button"
                    className="h-14 rounded-xl border-2 border-slate-300 text-lg font-medium hover:bg-slate-50 dark:border-slate-600 dark:hover:bg-slate-800"
                  >
                    {t('setup.provisioning.confirmCancel')}
                  </button>
                </Dialog.Close>
                <button
                  type="button"
                  onClick={() => onConfirm(payload)}
                  className="h-14 rounded-xl bg-primary-600 text-lg font-semibold text-white hover:bg-primary-700"
                >
                  {t('setup.provisioning.confirmConfirm')}
                </button>
              </div>
            </>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
