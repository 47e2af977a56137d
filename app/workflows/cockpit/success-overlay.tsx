import { CircleCheck } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';

export const SUCCESS_OVERLAY_MS = 3000;

export interface SuccessOverlayProps {
  message: string;
  subMessage: string;
  onClose: () => void;
}

/** Covers the cockpit after a posting; closes by itself, on click, Enter or Space. */
export function SuccessOverlay({ message, subMessage, onClose }: SuccessOverlayProps) {
  const { t } = useTranslation();
  const ref = useRef<HTMLButtonElement>(null);
  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  });

  useEffect(() => {
    ref.current?.focus();
    const timer = setTimeout(() => onCloseRef.current(), SUCCESS_OVERLAY_MS);
    return () => clearTimeout(timer);
  }, []);

  // A native button closes on click, Enter and Space alike.
  return (
    <button
      ref={ref}
      type="button"
      onClick={onClose}
      aria-describedby="success-overlay-hint"
      className="flex h-full w-full flex-col items-center justify-center gap-4 bg-emerald-700 p-8 text-center text-white outline-none dark:bg-emerald-900"
    >
      <CircleCheck aria-hidden className="size-32" strokeWidth={1.5} />
      <span role="status" className="flex flex-col gap-2">
        <span className="text-4xl font-bold whitespace-pre-line">{message}</span>
        {subMessage !== '' && <span className="text-2xl">{subMessage}</span>}
      </span>
      <span id="success-overlay-hint" className="text-lg opacity-90">
        {t('cockpit.successHint')}
      </span>
    </button>
  );
}
