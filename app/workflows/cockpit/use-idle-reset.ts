import { useEffect, useRef, useState } from 'react';

export const IDLE_NOTICE_MS = 30_000;
const INPUT_EVENTS = ['keydown', 'pointerdown', 'touchstart', 'wheel'] as const;

export interface IdleResetOptions {
  /** Minutes without input before the reset; 0 or less turns it off. */
  minutes: number;
  /** Whether there is anything to clear; an empty cockpit needs no countdown. */
  active: boolean;
  /** A posting is running: the reset waits for another full period. */
  busy: boolean;
  onReset: () => void;
}

/**
 * Clears a shared counter left alone: after `minutes` without a key, pointer,
 * touch or scan, with a notice 30 s before that any input cancels. Input is
 * watched in the capture phase so that keys the scanner consumes count too.
 */
export function useIdleReset({ minutes, active, busy, onReset }: IdleResetOptions): { noticeShown: boolean } {
  const [noticeShown, setNoticeShown] = useState(false);
  const busyRef = useRef(busy);
  const onResetRef = useRef(onReset);
  useEffect(() => {
    busyRef.current = busy;
    onResetRef.current = onReset;
  });

  useEffect(() => {
    if (minutes <= 0 || !active) return;
    const periodMs = minutes * 60_000;
    let noticeTimer: ReturnType<typeof setTimeout> | undefined;
    let resetTimer: ReturnType<typeof setTimeout> | undefined;
    let shown = false;

    const showNotice = (on: boolean) => {
      if (shown === on) return;
      shown = on;
      setNoticeShown(on);
    };
    const arm = () => {
      clearTimeout(noticeTimer);
      clearTimeout(resetTimer);
      showNotice(false);
      noticeTimer = setTimeout(() => showNotice(true), Math.max(0, periodMs - IDLE_NOTICE_MS));
      resetTimer = setTimeout(() => {
        if (busyRef.current) {
          arm();
          return;
        }
        showNotice(false);
        onResetRef.current();
      }, periodMs);
    };

    arm();
    for (const name of INPUT_EVENTS) window.addEventListener(name, arm, { capture: true, passive: true });
    return () => {
      clearTimeout(noticeTimer);
      clearTimeout(resetTimer);
      for (const name of INPUT_EVENTS) window.removeEventListener(name, arm, { capture: true });
      showNotice(false);
    };
  }, [minutes, active]);

  return { noticeShown };
}
