import { invoke, isHost } from '../host-bridge';
import { renderLabelImage } from './label-image';
import type { DirectLabelContent } from './label-content';

/** Renders the label and prints its copies on the named queue, in one job. */
export async function printLabelSilent(content: DirectLabelContent): Promise<void> {
  const labelPngBase64 = await renderLabelImage(content);
  await invoke<null>('print_label_silent', {
    labelPngBase64,
    widthMm: content.widthMm,
    heightMm: content.heightMm,
    printerName: content.printerName,
    copies: content.copies,
  });
}

export const PRINT_CONTAINER_ID = 'ledrona-print-container';
export const PRINT_STYLE_ID = 'ledrona-print-style';
const PRINT_DELAY_MS = 200;

// While printing, only the container shows.
const PRINT_ONLY_CONTAINER =
  `@media print{body>*:not(#${PRINT_CONTAINER_ID}){display:none !important}` +
  `#${PRINT_CONTAINER_ID}{display:block !important}}`;

function printInThisPage(html: string): void {
  document.getElementById(PRINT_CONTAINER_ID)?.remove();
  document.getElementById(PRINT_STYLE_ID)?.remove();

  const style = document.createElement('style');
  style.id = PRINT_STYLE_ID;
  style.textContent = PRINT_ONLY_CONTAINER;
  document.head.appendChild(style);

  const container = document.createElement('div');
  container.id = PRINT_CONTAINER_ID;
  container.style.display = 'none';
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  container.append(...Array.from(parsed.body.childNodes), ...Array.from(parsed.head.querySelectorAll('style')));
  document.body.appendChild(container);

  window.setTimeout(() => {
    window.print();
    container.remove();
    style.remove();
  }, PRINT_DELAY_MS);
}

/**
 * Hands a printable document to the print path: the host writes it to a page
 * and opens it (with the system opener, else in its own print dialog); a
 * plain browser prints it from this page.
 */
export async function printLabelHtml(html: string): Promise<void> {
  if (isHost()) {
    await invoke<string>('print_label_html', { html });
    return;
  }
  printInThisPage(html);
}
