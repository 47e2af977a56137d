import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../service/testing/fake-host';
import { PRINT_CONTAINER_ID, PRINT_STYLE_ID, printLabelHtml, printLabelSilent } from './label-print';

// jsdom has no canvas: the bitmap itself is checked in Chromium and the kiosk window.
vi.mock('./label-image', () => ({
  renderLabelImage: vi.fn(async () => 'data:image/png;base64,UE5H'),
}));

let host: FakeHost | null = null;

afterEach(() => {
  host?.uninstall();
  host = null;
  document.getElementById(PRINT_CONTAINER_ID)?.remove();
  document.getElementById(PRINT_STYLE_ID)?.remove();
});

describe('printLabelSilent', () => {
  it('hands the rendered PNG, the size, the queue and the copies to the host in one call', async () => {
    host = installFakeHost({ print_label_silent: () => null });
    await printLabelSilent({
      qrDataUrl: 'data:image/png;base64,UVI=',
      name: 'Perceuse',
      code: 'PER-001',
      widthMm: 90,
      heightMm: 29,
      printerName: 'Zebra',
      copies: 3,
    });
    expect(host.calls).toEqual([
      {
        name: 'print_label_silent',
        args: { labelPngBase64: 'data:image/png;base64,UE5H', widthMm: 90, heightMm: 29, printerName: 'Zebra', copies: 3 },
      },
    ]);
  });

  it("fails with the host's message", async () => {
    host = installFakeHost({
      print_label_silent: () => {
        throw new Error('Print failed (exit status: 1): lp: The printer or class does not exist.\n ');
      },
    });
    await expect(
      printLabelSilent({ qrDataUrl: 'x', name: 'n', code: '', widthMm: 90, heightMm: 29, printerName: 'Nope', copies: 1 }),
    ).rejects.toThrow('Print failed (exit status: 1): lp: The printer or class does not exist.');
  });
});

describe('printLabelHtml', () => {
  it('gives the document to the host inside the kiosk window', async () => {
    host = installFakeHost({ print_label_html: () => '/tmp/ledrona-labels/label.html' });
    await printLabelHtml('<div>label</div>');
    expect(host.calls).toEqual([{ name: 'print_label_html', args: { html: '<div>label</div>' } }]);
    expect(document.getElementById(PRINT_CONTAINER_ID)).toBeNull();
  });

  describe('in a plain browser', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it('prints a hidden container 200 ms later and removes it afterwards', async () => {
      const seen: string[] = [];
      const print = vi.spyOn(window, 'print').mockImplementation(() => {
        seen.push(document.getElementById(PRINT_CONTAINER_ID)?.innerHTML ?? 'missing');
      });
      document.body.insertAdjacentHTML('beforeend', '<main id="screen">kiosk</main>');
      await printLabelHtml('<div class="ledrona-label">A</div>\n<style>.ledrona-label{color:red}</style>');

      const container = document.getElementById(PRINT_CONTAINER_ID);
      expect(container?.parentElement).toBe(document.body);
      expect(container?.style.display).toBe('none');
      expect(container?.querySelector('.ledrona-label')?.textContent).toBe('A');
      expect(container?.lastElementChild?.tagName).toBe('STYLE');
      const style = document.getElementById(PRINT_STYLE_ID);
      expect(style?.parentElement).toBe(document.head);
      expect(style?.textContent).toContain(`@media print{body>*:not(#${PRINT_CONTAINER_ID}){display:none !important}`);

      vi.advanceTimersByTime(199);
      expect(print).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(seen).toEqual([expect.stringContaining('<div class="ledrona-label">A</div>')]);
      expect(document.getElementById(PRINT_CONTAINER_ID)).toBeNull();
      expect(document.getElementById(PRINT_STYLE_ID)).toBeNull();
      document.getElementById('screen')?.remove();
    });

    it("replaces an earlier call's container that is still waiting", async () => {
      vi.spyOn(window, 'print').mockImplementation(() => undefined);
      await printLabelHtml('<p>first</p>');
      await printLabelHtml('<p>second</p>');
      expect(document.querySelectorAll(`#${PRINT_CONTAINER_ID}`)).toHaveLength(1);
      expect(document.querySelectorAll(`#${PRINT_STYLE_ID}`)).toHaveLength(1);
      expect(document.getElementById(PRINT_CONTAINER_ID)?.textContent).toBe('second');
      vi.advanceTimersByTime(200);
    });
  });
});
