import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { toast, useToastStore } from '../../ui/toast';
import { usePostingOutcome, type PostingPart } from './use-posting-outcome';

beforeEach(() => {
  useToastStore.setState({ toasts: [] });
});

function setup() {
  const clearAll = vi.fn();
  const clearPart = vi.fn();
  const hook = renderHook(() => usePostingOutcome({ clearAll, clearPart }));
  return { clearAll, clearPart, hook };
}

type Outcome = 'accepted' | 'refused';

describe('usePostingOutcome', () => {
  it('a single posting shows its message and closing clears everything', () => {
    const { clearAll, clearPart, hook } = setup();
    act(() => hook.result.current.onCheckoutSuccess('Emprunt validé !', 'Pour Ana'));
    expect(hook.result.current.success).toEqual({ message: 'Emprunt validé !', subMessage: 'Pour Ana' });
    expect(hook.result.current.isSuccessShown()).toBe(true);
    act(() => hook.result.current.closeSuccess());
    expect(clearAll).toHaveBeenCalledOnce();
    expect(clearPart).not.toHaveBeenCalled();
    expect(hook.result.current.success).toBeNull();
  });

  it.each<[string, Outcome, Outcome, PostingPart[] | 'all', boolean]>([
    ['both accepted', 'accepted', 'accepted', 'all', false],
    ['return refused', 'accepted', 'refused', ['checkout'], true],
    ['checkout refused', 'refused', 'accepted', ['return'], true],
  ])('session submit, %s: closing clears %j', async (_case, checkout, ret, cleared, failedNotice) => {
    const { clearAll, clearPart, hook } = setup();
    const start = (part: PostingPart, outcome: Outcome) => async () => {
      if (outcome === 'refused') throw new Error('refused');
      const onSuccess = part === 'checkout' ? hook.result.current.onCheckoutSuccess : hook.result.current.onReturnSuccess;
      onSuccess(`${part} ok`, 'Pour Ana');
    };
    const toastError = vi.spyOn(toast, 'error');
    await act(() =>
      hook.result.current.submitTogether([
        ['return', start('return', ret)],
        ['checkout', start('checkout', checkout)],
      ]),
    );
    expect(toastError.mock.calls.some(([text]) => text === 'Une partie de la session n’a pas pu être validée.')).toBe(failedNotice);
    // The overlay names each accepted half, in the order they were submitted.
    const accepted = (['return', 'checkout'] as const).filter((part) => (part === 'return' ? ret : checkout) === 'accepted');
    expect(hook.result.current.success?.message).toBe(accepted.map((part) => `${part} ok`).join('\n'));
    act(() => hook.result.current.closeSuccess());
    if (cleared === 'all') {
      expect(clearAll).toHaveBeenCalledOnce();
      expect(clearPart).not.toHaveBeenCalled();
    } else {
      expect(clearAll).not.toHaveBeenCalled();
      expect(clearPart.mock.calls.map(([part]) => part)).toEqual(cleared);
    }
  });

  it('a half still running when the overlay closes is kept, and clears all once it is accepted', async () => {
    const { clearAll, clearPart, hook } = setup();
    let finishReturn: () => void = () => undefined;
    let submitted: Promise<void> = Promise.resolve();
    act(() => {
      submitted = hook.result.current.submitTogether([
        ['checkout', async () => hook.result.current.onCheckoutSuccess('checkout ok', '')],
        ['return', () => new Promise<void>((resolve) => (finishReturn = resolve))],
      ]);
    });
    await act(async () => undefined);
    act(() => hook.result.current.closeSuccess());
    expect(clearPart.mock.calls).toEqual([['checkout']]);
    expect(clearAll).not.toHaveBeenCalled();
    await act(async () => {
      hook.result.current.onReturnSuccess('return ok', '');
      finishReturn();
      await submitted;
    });
    act(() => hook.result.current.closeSuccess());
    expect(clearAll).toHaveBeenCalledOnce();
  });
});
