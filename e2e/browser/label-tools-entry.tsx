// Test-only entry: bundled by label-tools.mjs and evaluated in a page of the
// built application, it hands the label functions and the print dialog to the
// end-to-end tests. It is no part of the kiosk's build.
import { createRoot } from 'react-dom/client';
import { useState } from 'react';
import { useSettingsStore } from '../../app/config/settings-store';
import { initI18n } from '../../app/i18n/i18n';
import { buildLabelHtml, joinLabels } from '../../app/labels/label-html';
import { renderLabelImage } from '../../app/labels/label-image';
import { printLabelHtml, printLabelSilent } from '../../app/labels/label-print';
import { PrintDialog } from '../../app/labels/print-dialog';
import { makeQrDataUrl } from '../../app/labels/qr-image';
import { normalizeScanCode } from '../../app/service/scan-code';
import type { LabelTarget } from '../../app/service/types';

type PrintSettings = { printerName: string; labelWidthMm: number; labelHeightMm: number };

const dialogState = { closeRequests: 0 };

function DialogHarness({ target }: { target: LabelTarget }) {
  const [open, setOpen] = useState(true);
  return (
    <PrintDialog
      open={open}
      target={target}
      onOpenChange={(next) => {
        if (!next) dialogState.closeRequests += 1;
        setOpen(next);
      }}
    />
  );
}

function openPrintDialog(target: LabelTarget, settings: PrintSettings): void {
  initI18n('fr');
  useSettingsStore.setState(settings);
  const mount = document.createElement('div');
  mount.id = 'label-tools-dialog';
  document.body.appendChild(mount);
  createRoot(mount).render(<DialogHarness target={target} />);
}

const tools = {
  makeQrDataUrl,
  renderLabelImage,
  buildLabelHtml,
  joinLabels,
  printLabelSilent,
  printLabelHtml,
  normalizeScanCode,
  openPrintDialog,
  dialogState,
};

declare global {
  interface Window {
    labelTools?: typeof tools;
  }
}

window.labelTools = tools;
