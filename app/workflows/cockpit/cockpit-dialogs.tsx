import type { ChangeCodeTarget as CodeDialogTarget } from '../../items/change-code-dialog';
import type { Item, LabelTarget } from '../../service/types';
import { lazyDialog } from '../../ui/lazy-dialog';
import type { ChangeCodeRequest, ChangeCodeTarget, CreateItemRequest, CreateVariantRequest } from '../checkout/checkout-pane';

const PrintDialog = lazyDialog(() => import('../../labels/print-dialog').then((m) => m.PrintDialog));
const BatchPrintDialog = lazyDialog(() => import('../../labels/batch-print-dialog').then((m) => m.BatchPrintDialog));
const CreateItemDialog = lazyDialog(() => import('../../items/create-item-dialog').then((m) => m.CreateItemDialog));
const CreateVariantDialog = lazyDialog(() => import('../../items/create-variant-dialog').then((m) => m.CreateVariantDialog));
const ChangeCodeDialog = lazyDialog(() => import('../../items/change-code-dialog').then((m) => m.ChangeCodeDialog));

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

/** The pane's target in the dialog's form, where a unit always names its id. */
function codeDialogTarget({ kind, itemId, variantId, name, currentCode }: ChangeCodeTarget): CodeDialogTarget {
  return kind === 'variant' && variantId !== undefined
    ? { kind, itemId, variantId, name, currentCode }
    : { kind: 'item', itemId, name, currentCode };
}

/** The label and item dialogs the cockpit's panes open, one at a time. */
export function CockpitDialogs({ dialog, onClose, onItemCreated }: CockpitDialogsProps) {
  // A dialog that closes after its callback opened the next one (create,
  // then print) closes only itself.
  const closeWhen = (kind: CockpitDialog['kind']) => (open: boolean) => {
    if (!open) onClose(kind);
  };
  return (
    <>
      <PrintDialog open={dialog?.kind === 'print'} onOpenChange={closeWhen('print')} target={dialog?.kind === 'print' ? dialog.target : null} />
      <BatchPrintDialog open={dialog?.kind === 'batch-print'} onOpenChange={closeWhen('batch-print')} />
      {dialog?.kind === 'create-item' && (
        <CreateItemDialog
          open
          onOpenChange={closeWhen('create-item')}
          defaultName={dialog.request.defaultName}
          onCreated={(item: Item) => {
            dialog.request.onCreated(item);
            onItemCreated(item);
          }}
        />
      )}
      {dialog?.kind === 'create-variant' && (
        <CreateVariantDialog
          open
          onOpenChange={closeWhen('create-variant')}
          defaultParentQuery={dialog.request.defaultParentQuery}
          onCreated={dialog.request.onCreated}
        />
      )}
      {dialog?.kind === 'change-code' && (
        <ChangeCodeDialog open onOpenChange={closeWhen('change-code')} target={codeDialogTarget(dialog.request.target)} onUpdated={dialog.request.onUpdated} />
      )}
    </>
  );
}
