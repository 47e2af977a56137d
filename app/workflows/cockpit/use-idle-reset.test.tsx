import { act, fireEvent, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDLE_NOTICE_MS, useIdleReset, type IdleResetOptions } from './use-idle-reset';

const MINUTE = 60_000;

function setup(options: Partial<IdleResetOptions> = {}) {
  const onReset = vi.fn();
  const props: IdleResetOptions = { minutes: 15, active: true, busy: false, onReset, ...options };
  const hook = renderHook((p: IdleResetOptions) => useIdleReset(p), { initialProps: props });
  const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
  return { onReset, hook, props, advance };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('useIdleReset', () => {
  it('shows the notice 30 s before and resets after the full period', () => {
    const { onReset, hook, advance } = setup();
    advance(15 * MINUTE - IDLE_NOTICE_MS - 1);
    expect(hook.result.current.noticeShown).toBe(false);
    advance(1);
    expect(hook.result.current.noticeShown).toBe(true);
    expect(onReset).not.toHaveBeenCalled();
    advance(IDLE_NOTICE_MS);
    expect(onReset).toHaveBeenCalledOnce();
    expect(hook.result.current.noticeShown).toBe(false);
  });

  it.each([
    ['a key', () => fireEvent.keyDown(window, { key: 'a' })],
    ['a pointer', () => fireEvent.pointerDown(window)],
    ['a touch', () => fireEvent.touchStart(window)],
    ['a key typed into a field', () => fireEvent.keyDown(document.body.appendChild(document.createElement('input')), { key: '1' })],
  ])('%s cancels the notice and starts a new period', (_case, input) => {
    const { onReset, hook, advance } = setup({ minutes: 2 });
    advance(2 * MINUTE - 1000);
    expect(hook.result.current.noticeShown).toBe(true);
    act(input);
    expect(hook.result.current.noticeShown).toBe(false);
    advance(2 * MINUTE - 1);
    expect(onReset).not.toHaveBeenCalled();
    advance(1);
    expect(onReset).toHaveBeenCalledOnce();
  });

  it.each([
    ['0 minutes', { minutes: 0 }],
    ['an empty cockpit', { active: false }],
  ])('does nothing with %s', (_case, options) => {
    const { onReset, hook, advance } = setup(options);
    advance(60 * MINUTE);
    expect(onReset).not.toHaveBeenCalled();
    expect(hook.result.current.noticeShown).toBe(false);
  });

  it('waits while a posting runs and resets a full period after it', () => {
    const { onReset, hook, props, advance } = setup({ minutes: 1, busy: true });
    advance(MINUTE);
    expect(onReset).not.toHaveBeenCalled();
    hook.rerender({ ...props, busy: false });
    advance(MINUTE);
    expect(onReset).toHaveBeenCalledOnce();
  });

  it('stops counting when the cockpit becomes empty', () => {
    const { onReset, hook, props, advance } = setup({ minutes: 1 });
    advance(MINUTE - 1000);
    expect(hook.result.current.noticeShown).toBe(true);
    hook.rerender({ ...props, active: false });
    expect(hook.result.current.noticeShown).toBe(false);
    advance(10 * MINUTE);
    expect(onReset).not.toHaveBeenCalled();
  });
});
