import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';

const WIDTH = { sm: 'max-w-sm', md: 'max-w-lg', lg: 'max-w-2xl', xl: 'max-w-4xl' } as const;
const PLACEMENT = {
  center: 'top-1/2 max-h-[calc(100vh-2rem)] -translate-y-1/2',
  top: 'top-[7.5vh] max-h-[85vh]',
} as const;

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  /** Read with the title by assistive technology; omitted when the title says it all. */
  description?: ReactNode;
  width?: keyof typeof WIDTH;
  /** Radix focuses the first focusable control; a dialog whose main action is elsewhere takes the focus itself. */
  onOpenAutoFocus?: (event: Event) => void;
  /** Accessible name of a close button in the top right corner; none without it. */
  closeLabel?: string;
  /** "top": the dialog hangs from a fixed top edge, so content that grows pushes only its bottom down. */
  placement?: 'center' | 'top';
  children: ReactNode;
}

/** The one modal frame of the kiosk: backdrop, centred card, title, Escape and outside click close it. */
export function DialogFrame({
  open,
  onOpenChange,
  title,
  description,
  width = 'md',
  onOpenAutoFocus,
  closeLabel,
  placement = 'center',
  children,
}: Props) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-slate-950/60" />
        <Dialog.Content
          // Radix links a rendered Description itself; without one it wants an explicit undefined.
          {...(description === undefined && { 'aria-describedby': undefined })}
          onOpenAutoFocus={onOpenAutoFocus}
          className={`fixed left-1/2 z-50 flex w-[calc(100vw-2rem)] -translate-x-1/2 flex-col overflow-y-auto rounded-2xl border border-slate-200 bg-white p-6 text-slate-900 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100 ${PLACEMENT[placement]} ${WIDTH[width]}`}
        >
          <Dialog.Title className={`text-2xl font-semibold ${closeLabel === undefined ? '' : 'pr-12'}`}>{title}</Dialog.Title>
          {description !== undefined && (
            <Dialog.Description className="mt-1 text-base text-slate-600 dark:text-slate-300">
              {description}
            </Dialog.Description>
          )}
          <div className="mt-4 flex flex-col gap-4">{children}</div>
          {closeLabel !== undefined && (
            <Dialog.Close
              aria-label={closeLabel}
              title={closeLabel}
              className="absolute top-4 right-4 grid size-11 place-items-center rounded-xl text-slate-500 hover:bg-slate-100 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-slate-100"
            >
              <X aria-hidden className="size-6" />
            </Dialog.Close>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
