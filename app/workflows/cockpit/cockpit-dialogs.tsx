import { BatchPrintDialog } from '../../labels/batch-print-dialog';
import { PrintDialog } from '../../labels/print-dialog';
import type { Item, LabelTarget } from '../../service/types';
import type { ChangeCodeRequest, CreateItemRequest, CreateVariantRequest } from '../checkout/checkout-pane';

export type CockpitDialog =
  | { kind: 'print'; target: LabelTarget }
  | { kind: 'batch-print' }
  | { kind: 'create-item'; request: CreateItemRequest }
  | { kind: 'create-variant'; request: CreateVariantRequest }
  | { kind: 'change-code'; request: ChangeCodeRequest };

export interface CockpitDialogsProps {
  dialog: CockpitDialog | null;
  /** Closes the dialog of this kind, if it is still the one shown. */
  onClose: (kind: CockpitDialog['kind']) => void;
  /** A new item went into the basket; the cockpit may print its label. */
  onItemCreated: (item: Item) => void;
}

/** The label and item dialogs the cockpit's panes open, one at a time. */
export function CockpitDialogs({ dialog, onClose }: CockpitDialogsProps) {
  // A dialog that closes after its callback opened the next one (create,
  // then print) closes only itself.
  const closeWhen = (kind: CockpitDialog['kind']) => (open: boolean) => {
    if (!open) onClose(kind);
  };
  return (
    <>
      <PrintDialog open={dialog?.kind === 'print'} onOpenChange={closeWhen('print')} target={dialog?.kind === 'print' ? dialog.target : null} />
      <BatchPrintDialog open={dialog?.kind === 'batch-print'} onOpenChange={closeWhen('batch-print')} />
    </>
  );
}
