import { CircleAlert, CircleCheck, ScanLine, Upload } from 'lucide-react';
import { useCallback, useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { t as currentT } from '../i18n/i18n';
import { toast } from '../ui/toast';
import { useScannerBinding } from '../scanner/use-scanner-binding';
import {
  applyProvisioningPayload,
  isFlagSet,
  parseProvisioningPayload,
  PROVISIONING_PREFIX,
  type ProvisioningPayload,
} from '../config/provisioning';
import { errorMessage } from '../lib/error-message';
import { lazyDialog } from '../ui/lazy-dialog';

const ProvisioningConfirmDialog = lazyDialog(
  () => import('./provisioning-confirm-dialog').then((m) => m.ProvisioningConfirmDialog),
  (props) => props.payload !== null,
);

type PanelStatus = 'idle' | 'applied' | 'failed';


/**
 * Configuration in one step: a pasted or dropped payload, or a configuration
 * QR code scanned while no text field has the focus.
 */
export function QuickSetupPanel({ onApplied }: { onApplied: (payload: ProvisioningPayload) => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [status, setStatus] = useState<PanelStatus>('idle');
  const [dragOver, setDragOver] = useState(false);
  const [pending, setPending] = useState<ProvisioningPayload | null>(null);

  const fail = useCallback(
    (error: unknown) => {
      setStatus('failed');
      toast.error(t('setup.provisioning.invalid', { reason: errorMessage(error) }));
    },
    [t],
  );

  const parse = useCallback(
    (input: string) => {
      try {
        setPending(parseProvisioningPayload(input));
      } catch (error) {
        fail(error);
      }
    },
    [fail],
  );

  useScannerBinding((code) => {
    if (code.startsWith(PROVISIONING_PREFIX)) parse(code);
  });

  const confirm = async (payload: ProvisioningPayload) => {
    setPending(null);
    try {
      await applyProvisioningPayload(payload);
    } catch (error) {
      fail(error);
      return;
    }
    setStatus('applied');
    setText('');
    onApplied(payload);
    // The payload may have switched the language: this render's `t` still
    // speaks the previous one.
    toast.success(
      currentT(isFlagSet(payload.kioskOnLaunch) ? 'setup.provisioning.appliedKioskOn' : 'setup.provisioning.applied'),
    );
  };

  const onDragOver = (e: DragEvent<HTMLElement>) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    setDragOver(true);
  };
  const onDragLeave = (e: DragEvent<HTMLElement>) => {
    // Moving over a child element is not leaving the panel.
    if (e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget)) return;
    setDragOver(false);
  };
  const onDrop = async (e: DragEvent<HTMLElement>) => {
    e.preventDefault();
    setDragOver(false);
    const file = e.dataTransfer.files[0];
    if (!file) return;
    try {
      parse((await file.text()).trim());
    } catch (error) {
      fail(error);
    }
  };

  return (
    <section
      aria-labelledby="quick-setup-title"
      onDragOver={onDragOver}
      onDragEnter={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
      data-drag-over={dragOver || undefined}
      className={`relative rounded-2xl border-2 border-dashed p-5 transition-colors ${
        dragOver
          ? 'border-primary-500 bg-primary-50 dark:bg-primary-950'
          : 'border-slate-300 bg-slate-50 dark:border-slate-600 dark:bg-slate-800/40'
      }`}
    >
      <h2 id="quick-setup-title" className="flex items-center gap-2 text-lg font-semibold">
        <ScanLine aria-hidden className="size-6 text-primary-600 dark:text-primary-400" />
        {t('setup.provisioning.title')}
        {status === 'applied' && (
          <CircleCheck aria-hidden className="size-6 text-emerald-600" data-testid="provisioning-ok" />
        )}
        {status === 'failed' && (
          <CircleAlert aria-hidden className="size-6 text-red-600" data-testid="provisioning-failed" />
        )}
      </h2>
      <p className="mt-1 text-base text-slate-600 dark:text-slate-300">{t('setup.provisioning.hint')}</p>
      <div className="mt-3 flex flex-col gap-3 sm:flex-row sm:items-start">
        <textarea
          rows={2}
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            if (status === 'failed') setStatus('idle');
          }}
          placeholder={t('setup.provisioning.pastePlaceholder')}
          aria-label={t('setup.provisioning.title')}
          spellCheck={false}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          className="min-h-14 flex-1 resize-y rounded-xl border border-slate-300 bg-white px-3 py-2 font-mono text-base text-slate-900 placeholder:text-slate-500 focus:border-primary-600 dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100 dark:placeholder:text-slate-400 dark:focus:border-primary-400"
        />
        <button
          type="button"
          disabled={text.trim() === ''}
          onClick={() => parse(text)}
          className="h-14 shrink-0 rounded-xl bg-primary-600 px-5 text-base font-semibold text-white hover:bg-primary-700 disabled:cursor-not-allowed disabled:bg-slate-300 disabled:text-slate-500 dark:disabled:bg-slate-700 dark:disabled:text-slate-400"
        >
          {t('setup.provisioning.apply')}
        </button>
      </div>
      {dragOver && (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center gap-3 rounded-2xl bg-primary-50/90 text-lg font-semibold text-primary-700 dark:bg-primary-950/90 dark:text-primary-200">
          <Upload aria-hidden className="size-7" />
          {t('setup.provisioning.dropHere', 'Drop provisioning.json here')}
        </div>
      )}
      <ProvisioningConfirmDialog payload={pending} onCancel={() => setPending(null)} onConfirm={confirm} />
    </section>
  );
}
