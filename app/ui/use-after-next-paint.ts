import { useEffect, useState } from 'react';

/**
 * `value` as of the frame after the one being painted: a change shows one
 * frame late. The kiosk paints in software, and a frame costs about the
 * bounding box of everything that changed in it; an indicator far from the
 * main change (a notice in a corner, a count on a tab) made a scan's frame
 * repaint most of the window. Given its own frame, each stays small.
 */
export function useAfterNextPaint<T>(value: T): T {
  const [shown, setShown] = useState(value);
  useEffect(() => {
    // The callback of the frame after next: the one being painted is left alone.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => setShown(value));
    });
    return () => cancelAnimationFrame(frame);
  }, [value]);
  return shown;
}
