import { useEffect, useState } from 'react';

/**
 * `value` as drawn a frame after the one being painted: a change shows two
 * frames late, about 30 ms, too soon for a person to notice. The kiosk paints
 * in software, and a frame costs about the bounding box of everything that
 * changed in it; an indicator far from the main change (a notice in a corner,
 * a count on a tab) made a scan's frame repaint most of the window. In a
 * later frame, the main change stays small.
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
