import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { lazyDialog } from './lazy-dialog';

// A dialog with state of its own, to see whether it survives being closed.
function StatefulDialog({ open }: { open: boolean }) {
  const [instance] = useState(() => Math.random());
  return open ? <div role="dialog" data-instance={instance} /> : null;
}

describe('lazyDialog', () => {
  it('loads nothing until the first opening, then stays mounted across closing', async () => {
    const load = vi.fn(async () => StatefulDialog);
    const Dialog = lazyDialog(load);
    const { rerender } = render(<Dialog open={false} />);
    expect(load).not.toHaveBeenCalled();

    rerender(<Dialog open />);
    const first = (await screen.findByRole('dialog')).dataset.instance;
    rerender(<Dialog open={false} />);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    rerender(<Dialog open />);
    expect(screen.getByRole('dialog').dataset.instance).toBe(first);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('takes another open test for dialogs that open on a value', async () => {
    function PinLike({ purpose }: { purpose: string | null }) {
      return purpose ? <div role="dialog">{purpose}</div> : null;
    }
    const Dialog = lazyDialog(async () => PinLike, (props) => props.purpose !== null);
    function Host() {
      const [purpose, setPurpose] = useState<string | null>(null);
      return (
        <>
          <button type="button" onClick={() => setPurpose('settings')}>open</button>
          <Dialog purpose={purpose} />
        </>
      );
    }
    render(<Host />);
    fireEvent.click(screen.getByRole('button', { name: 'open' }));
    expect(await screen.findByRole('dialog')).toHaveTextContent('settings');
  });
});
