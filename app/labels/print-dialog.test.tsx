import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS, useSettingsStore } from '../config/settings-store';
import { initI18n } from '../i18n/i18n';
import { installFakeHost, type FakeHost, type FakeHostHandler } from '../service/testing/fake-host';
import type { LabelTarget } from '../service/types';
import { PrintDialog } from './print-dialog';

// jsdom has no canvas: the bitmap is checked in Chromium and in the kiosk window.
vi.mock('./label-image', () => ({ renderLabelImage: vi.fn(async () => 'data:image/png;base64,TEFCRUw=') }));

// The real generator, with the payloads it was given written down.
const qrPayloads: string[] = [];
vi.mock('./qr-image', async (importOriginal) => {
  const real = await importOriginal<typeof import('./qr-image')>();
  return {
    ...real,
    makeQrDataUrl: (payload: string) => {
      qrPayloads.push(payload);
      return real.makeQrDataUrl(payload);
    },
  };
});

const UUID = '3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b';
const drill: LabelTarget = { uuid: UUID, name: 'Perceuse <Bosch>', code: 'PER-001', type: 'item' };

let host: FakeHost | null = null;

beforeAll(() => initI18n('fr'));

beforeEach(() => {
  qrPayloads.length = 0;
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
});

afterEach(() => {
  host?.uninstall();
  host = null;
});

function withHost(handlers: Record<string, FakeHostHandler>) {
  host = installFakeHost(handlers);
  return host;
}

function open(target: LabelTarget | null = drill) {
  const onOpenChange = vi.fn();
  const user = userEvent.setup();
  const view = render(<PrintDialog open onOpenChange={onOpenChange} target={target} />);
  return { user, onOpenChange, view };
}

const preview = () => screen.findByTestId('label-preview');
const copiesField = () => screen.getByLabelText('Copies');
const printButton = (name: string | RegExp) => screen.getByRole('button', { name });

// The machine is shared: a generous limit, not a speed goal.
describe('PrintDialog', { timeout: 30_000 }, () => {
  it('previews the label on white paper, with the help line of the print-dialog path', async () => {
    open();
    expect(screen.getByRole('dialog', { name: 'Imprimer une étiquette' })).toBeInTheDocument();
    expect(screen.getByText('Prévisualisez et imprimez une étiquette pour cet élément.')).toBeInTheDocument();
    expect(screen.getByTestId('label-preview-generating')).toBeInTheDocument();
    const box = await preview();
    expect(box.querySelector('.ledrona-label__name')?.textContent).toBe('Perceuse <Bosch>');
    expect(box.querySelector('.ledrona-label__code')?.textContent).toBe('PER-001');
    expect(box.querySelector('img')?.getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    // White in the dark theme too: no dark variant of the background.
    expect(box.className).toContain('bg-white');
    expect(box.className).not.toMatch(/dark:bg-/);
    expect(qrPayloads).toEqual([`LDR:1:i:${UUID}`]);
    expect(
      screen.getByText(/^Aucune imprimante configurée — la boîte de dialogue d'impression s'ouvrira\./),
    ).toBeInTheDocument();
    expect(printButton('Imprimer')).toBeEnabled();
  });

  it.each([
    ['renter', 'c', 'Imprimer étiquette bénévole', '👤 Bénévole'],
    ['variant', 'v', 'Imprimer une étiquette', '📦 Variante'],
    ['item', 'i', 'Imprimer une étiquette', '📦 Article'],
  ] as const)('labels a %s with the QR letter %s', async (type, letter, title, badge) => {
    open({ ...drill, type });
    expect(screen.getByRole('dialog', { name: title })).toBeInTheDocument();
    expect((await preview()).querySelector('.ledrona-label__badge')?.textContent).toBe(badge);
    expect(qrPayloads).toEqual([`LDR:1:${letter}:${UUID}`]);
  });

  it('previews a code that is the UUID without a code line', async () => {
    open({ ...drill, code: UUID.toUpperCase() });
    expect((await preview()).querySelector('.ledrona-label__code')).toBeNull();
  });

  it('shows the QR error and offers no printing when the code cannot be generated', async () => {
    // Far more than a QR code holds.
    open({ ...drill, uuid: 'x'.repeat(3000) });
    expect(await screen.findByText('Erreur de génération du QR code')).toBeInTheDocument();
    expect(screen.queryByTestId('label-preview')).toBeNull();
    expect(printButton('Imprimer')).toBeDisabled();
  });

  it.each([
    ['0', 1, 'Imprimer'],
    ['80', 50, 'Imprimer 50 étiquettes'],
    ['', 1, 'Imprimer'],
    ['3', 3, 'Imprimer 3 étiquettes'],
    ['2.7', 2, 'Imprimer 2 étiquettes'],
  ])('counts the copies typed as %j as %d', async (typed, copies, button) => {
    const { user } = open();
    await preview();
    await user.clear(copiesField());
    if (typed !== '') await user.type(copiesField(), typed);
    expect(printButton(button)).toBeEnabled();
    await user.tab();
    expect(copiesField()).toHaveValue(copies);
    expect(copiesField()).toHaveAttribute('min', '1');
    expect(copiesField()).toHaveAttribute('max', '50');
    expect(copiesField()).toHaveAttribute('step', '1');
  });

  it('prints the copies through the print dialog as one document and stays open', async () => {
    const fake = withHost({ print_label_html: () => '/tmp/ledrona-labels/label.html' });
    const { user, onOpenChange } = open();
    await preview();
    await user.clear(copiesField());
    await user.type(copiesField(), '3');
    await user.click(printButton('Imprimer 3 étiquettes'));
    await waitFor(() => expect(fake.names()).toEqual(['print_label_html']));
    const html = String(fake.calls[0].args.html);
    const doc = new DOMParser().parseFromString(html, 'text/html');
    expect([...doc.querySelectorAll('.ledrona-label__name')].map((n) => n.textContent)).toEqual([
      'Perceuse <Bosch>',
      'Perceuse <Bosch>',
      'Perceuse <Bosch>',
    ]);
    await waitFor(() => expect(printButton('Imprimer 3 étiquettes')).toBeEnabled());
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it('says to choose a printer when the page cannot be opened at all, with the host failure below', async () => {
    withHost({
      print_label_html: () => {
        throw new Error('Launcher xdg-open failed with exit status: 4; no window to show the print dialog in');
      },
    });
    const { user } = open();
    await preview();
    await user.click(printButton('Imprimer'));
    const alert = await screen.findByRole('alert');
    expect([...alert.children].map((part) => part.textContent)).toEqual([
      "La page d'impression n'a pas pu être ouverte. Choisissez une imprimante dans les réglages pour imprimer directement.",
      'Détail : Launcher xdg-open failed with exit status: 4; no window to show the print dialog in',
    ]);
  });

  describe('with a printer', () => {
    beforeEach(() => useSettingsStore.setState({ printerName: 'LedronaTest', labelWidthMm: 62, labelHeightMm: 29 }));

    it('prints the copies in one host call, shows "Envoyé !" and closes 800 ms later', async () => {
      const fake = withHost({ list_printers: () => ['Office', 'LedronaTest'], print_label_silent: () => null });
      const { user, onOpenChange } = open();
      await preview();
      expect(screen.getByText('Imprimante : LedronaTest — 62 × 29 mm')).toBeInTheDocument();
      await user.clear(copiesField());
      await user.type(copiesField(), '3');
      await user.click(printButton('Imprimer 3 étiquettes'));
      await waitFor(() => expect(printButton('Envoyé !')).toBeDisabled());
      expect(fake.calls.filter((c) => c.name === 'print_label_silent')).toEqual([
        {
          name: 'print_label_silent',
          args: {
            labelPngBase64: 'data:image/png;base64,TEFCRUw=',
            widthMm: 62,
            heightMm: 29,
            printerName: 'LedronaTest',
            copies: 3,
          },
        },
      ]);
      expect(onOpenChange).not.toHaveBeenCalled();
      await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false), { timeout: 2000 });
      expect(fake.names().filter((n) => n === 'list_printers')).toHaveLength(1);
      expect(screen.queryByRole('status')).toBeNull();
    });

    it("says in red that the queue is missing, still prints, and says what to do with the host's failure below", async () => {
      const failure = 'Print failed (exit status: 1): lp: The printer or class does not exist.\n ';
      let fail = true;
      withHost({
        list_printers: () => ['Office'],
        print_label_silent: () => {
          if (fail) throw new Error(failure);
          return null;
        },
      });
      const { user } = open();
      await preview();
      const line = await screen.findByRole('status');
      expect(line).toHaveTextContent('Imprimante : LedronaTest — 62 × 29 mm');
      expect(line).toHaveTextContent("L'imprimante « LedronaTest » n'est pas dans la liste de CUPS — l'impression sera tout de même tentée.");
      expect(line.className).toContain('text-red-700');

      await user.click(printButton('Imprimer'));
      const alert = await screen.findByRole('alert');
      expect([...alert.children].map((part) => part.textContent)).toEqual([
        "L'étiquette n'a pas pu être imprimée sur « LedronaTest ». Vérifiez que l'imprimante est allumée, puis qu'elle est bien choisie dans les réglages.",
        `Détail : ${failure}`,
      ]);
      // The action can be repeated.
      fail = false;
      await user.click(printButton('Imprimer'));
      await waitFor(() => expect(printButton('Envoyé !')).toBeDisabled());
      expect(screen.queryByRole('alert')).toBeNull();
    });

    it("shows lpstat's failure on the printer line without holding up the preview", async () => {
      let answer: (value: unknown) => void = () => undefined;
      withHost({ list_printers: () => new Promise((resolve) => (answer = resolve)) });
      open();
      // The preview is there while the check has not answered.
      await preview();
      expect(screen.queryByRole('status')).toBeNull();
      act(() => answer(Promise.reject(new Error('lpstat erreur : scheduler down'))));
      expect(await screen.findByRole('status')).toHaveTextContent(
        "Impossible de vérifier l'imprimante « LedronaTest » : lpstat erreur : scheduler down",
      );
    });

    it('checks the printer again at the next opening only', async () => {
      const fake = withHost({ list_printers: () => ['LedronaTest'] });
      const { view } = open();
      await preview();
      view.rerender(<PrintDialog open onOpenChange={vi.fn()} target={{ ...drill, name: 'Autre nom' }} />);
      await waitFor(() => expect(fake.names()).toEqual(['list_printers']));
      view.rerender(<PrintDialog open={false} onOpenChange={vi.fn()} target={drill} />);
      view.rerender(<PrintDialog open onOpenChange={vi.fn()} target={drill} />);
      await waitFor(() => expect(fake.names()).toEqual(['list_printers', 'list_printers']));
    });
  });

  it('starts again from one copy and a fresh preview after closing', async () => {
    const { user, view } = open();
    await preview();
    await user.clear(copiesField());
    await user.type(copiesField(), '4');
    view.rerender(<PrintDialog open={false} onOpenChange={vi.fn()} target={drill} />);
    view.rerender(<PrintDialog open onOpenChange={vi.fn()} target={{ ...drill, uuid: 'b2c3', name: 'Scie' }} />);
    expect(screen.getByTestId('label-preview-generating')).toBeInTheDocument();
    const box = await preview();
    expect(within(box).getByText('Scie')).toBeInTheDocument();
    expect(copiesField()).toHaveValue(1);
  });
});
