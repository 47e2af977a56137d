import { act, fireEvent, render, screen } from '@testing-library/react';
import { initI18n } from '../i18n/i18n';
import { toast, TOAST_DURATION_MS, useToastStore } from './toast';
import { Toaster } from './toaster';

beforeAll(() => {
  initI18n('fr');
});

beforeEach(() => {
  vi.useFakeTimers();
  useToastStore.setState({ toasts: [] });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('toasts', () => {
  it.each([
    { kind: 'success', role: 'status' },
    { kind: 'info', role: 'status' },
    { kind: 'warning', role: 'status' },
    { kind: 'error', role: 'alert' },
  ] as const)('shows a $kind notice for 4 s', ({ kind, role }) => {
    render(<Toaster />);
    act(() => {
      toast[kind](`a ${kind} notice`);
    });
    // Not in the frame of the change it reports: it enters with a later one.
    expect(screen.queryByRole(role)).not.toBeInTheDocument();
    act(() => vi.advanceTimersByTime(TOAST_DURATION_MS - 1));
    const notice = screen.getByRole(role);
    expect(notice).toHaveTextContent(`a ${kind} notice`);
    expect(notice.closest('li')).toHaveAttribute('data-kind', kind);
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText(`a ${kind} notice`)).not.toBeInTheDocument();
  });

  it('closes one notice with its close button and keeps the others', () => {
    render(<Toaster />);
    act(() => {
      toast.info('first');
      toast.warning('second');
    });
    act(() => vi.advanceTimersToNextFrame());
    act(() => vi.advanceTimersToNextFrame());
    fireEvent.click(screen.getAllByRole('button', { name: 'Fermer' })[0]);
    expect(screen.queryByText('first')).not.toBeInTheDocument();
    expect(screen.getByText('second')).toBeInTheDocument();
  });

  it('keeps a notice for the time it was given', () => {
    render(<Toaster />);
    act(() => {
      toast.info('long notice', { durationMs: 6000 });
    });
    act(() => vi.advanceTimersByTime(5999));
    expect(screen.getByText('long notice')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('long notice')).not.toBeInTheDocument();
  });

  it('runs the action of a notice and closes it', () => {
    const onClick = vi.fn();
    render(<Toaster />);
    act(() => {
      toast.success('added', { action: { label: 'Imprimer', onClick } });
    });
    act(() => vi.advanceTimersToNextFrame());
    act(() => vi.advanceTimersToNextFrame());
    fireEvent.click(screen.getByRole('button', { name: 'Imprimer' }));
    expect(onClick).toHaveBeenCalledOnce();
    expect(screen.queryByText('added')).not.toBeInTheDocument();
  });
});
