import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useConfigStore } from '../config/config-store';
import { initI18n } from '../i18n/i18n';
import { PinDialog, type PinPurpose } from './pin-dialog';

beforeAll(() => {
  initI18n('fr');
});

function setup(pin: string, purpose: PinPurpose = 'settings') {
  act(() => useConfigStore.getState().setPin(pin));
  const onAccepted = vi.fn();
  const onClose = vi.fn();
  const user = userEvent.setup();
  render(<PinDialog purpose={purpose} onAccepted={onAccepted} onClose={onClose} />);
  const cells = () => screen.getAllByLabelText(/^Chiffre \d+$/) as HTMLInputElement[];
  const key = (name: string) => user.click(screen.getByRole('button', { name }));
  return { user, onAccepted, onClose, cells, key };
}

describe('PinDialog', () => {
  it('titles itself by purpose and focuses the first cell shortly after opening', async () => {
    const { cells } = setup('1234', 'exit-kiosk');
    expect(screen.getByRole('dialog', { name: 'Quitter le mode kiosk' })).toBeInTheDocument();
    expect(screen.getByText('Entrez le code PIN pour continuer.')).toBeInTheDocument();
    expect(cells()).toHaveLength(4);
    for (const cell of cells()) {
      expect(cell).toHaveAttribute('type', 'password');
      expect(cell).toHaveAttribute('inputmode', 'numeric');
    }
    await waitFor(() => expect(cells()[0]).toHaveFocus());
  });

  it('accepts the PIN typed through keypad and keyboard mixed', async () => {
    const { user, key, onAccepted, cells } = setup('4071');
    await waitFor(() => expect(cells()[0]).toHaveFocus());
    await key('4');
    expect(cells()[1]).toHaveFocus();
    await user.keyboard('0');
    await key('7');
    expect(onAccepted).not.toHaveBeenCalled();
    await user.keyboard('1');
    expect(onAccepted).toHaveBeenCalledExactlyOnceWith('settings');
  });

  it('clears every cell on a wrong fourth digit, shows the error and refocuses the first cell', async () => {
    const { user, onAccepted, cells } = setup('1234');
    await waitFor(() => expect(cells()[0]).toHaveFocus());
    await user.keyboard('1235');
    expect(onAccepted).not.toHaveBeenCalled();
    expect(screen.getByText('Code PIN incorrect')).toBeInTheDocument();
    expect(cells().map((c) => c.value)).toEqual(['', '', '', '']);
    expect(cells()[0]).toHaveClass('border-red-500');
    await waitFor(() => expect(cells()[0]).toHaveFocus());
    // No attempt limit: the right PIN works straight after.
    await user.keyboard('1');
    expect(screen.queryByText('Code PIN incorrect')).not.toBeInTheDocument();
    await user.keyboard('234');
    expect(onAccepted).toHaveBeenCalledExactlyOnceWith('settings');
  });

  it('keeps only digits, one per cell, and moves back on Backspace in an empty cell', async () => {
    const { user, cells } = setup('1234');
    await waitFor(() => expect(cells()[0]).toHaveFocus());
    await user.keyboard('a');
    expect(cells()[0].value).toBe('');
    expect(cells()[0]).toHaveFocus();
    await user.keyboard('9');
    expect(cells()[0].value).toBe('9');
    expect(cells()[1]).toHaveFocus();
    await user.keyboard('{Backspace}');
    expect(cells()[0]).toHaveFocus();
  });

  it('empties the cells on Clear and ignores keypad digits once all cells are full', async () => {
    const { key, cells, onAccepted } = setup('123456');
    for (const d of ['1', '2', '3']) await key(d);
    expect(cells().map((c) => c.value)).toEqual(['1', '2', '3', '', '', '']);
    await key('Effacer');
    expect(cells().map((c) => c.value)).toEqual(['', '', '', '', '', '']);
    expect(cells()[0]).toHaveFocus();
    expect(onAccepted).not.toHaveBeenCalled();
  });

  it.each([
    { pin: '12', entered: '12' },
    { pin: '123456', entered: '123456' },
    { pin: '87654321', entered: '87654321' },
  ])('lets a stored PIN of $pin.length digits be entered', async ({ pin, entered }) => {
    const { key, cells, onAccepted } = setup(pin);
    expect(cells()).toHaveLength(pin.length);
    for (const d of entered.slice(0, -1)) await key(d);
    expect(onAccepted).not.toHaveBeenCalled();
    await key(entered.slice(-1));
    expect(onAccepted).toHaveBeenCalledExactlyOnceWith('settings');
  });

  it.each([
    { how: 'Escape', close: (u: ReturnType<typeof userEvent.setup>) => u.keyboard('{Escape}') },
    { how: 'Cancel', close: (u: ReturnType<typeof userEvent.setup>) => u.click(screen.getByRole('button', { name: 'Annuler' })) },
  ])('closes without acting on $how', async ({ close }) => {
    const { user, cells, onAccepted, onClose } = setup('1234');
    await waitFor(() => expect(cells()[0]).toHaveFocus());
    await user.keyboard('12');
    await close(user);
    expect(onClose).toHaveBeenCalled();
    expect(onAccepted).not.toHaveBeenCalled();
  });
});
