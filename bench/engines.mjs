// The two engines a benchmark compares: the real kiosk window and Chromium
// showing the same built application. Each run starts afresh and is closed
// whatever happens.
import { startEnvironment } from '../e2e/browser/harness.mjs';
import { Kiosk, makeKioskDirs, startDisplay } from '../e2e/window/harness.mjs';

/** `use(kiosk)` on a kiosk window of its own display and data directory. */
export async function withKioskWindow(use) {
  const display = await startDisplay();
  const dirs = await makeKioskDirs();
  let kiosk;
  try {
    kiosk = await Kiosk.start({ display: display.display, ...dirs });
    return await use(kiosk);
  } finally {
    await kiosk?.quit();
    await display.stop();
    await dirs.remove();
  }
}

/** `use(page, env)` on a fresh Chromium page of the build's dist/. */
export async function withChromiumPage(use) {
  const env = await startEnvironment();
  try {
    const { page } = await env.newKiosk();
    return await use(page, env);
  } finally {
    await env.close();
  }
}

/** Runs an async function body in a Chromium page with `args` in scope, as `Kiosk.evaluate` does in the window. */
export function evaluateBody(page, body, args) {
  return page.evaluate(([source, given]) => new Function('args', `return (async () => { ${source} })();`)(given), [body, args]);
}
