// axe-core run inside the page: the serious and critical violations of the
// current view, as short lines a failed assertion can show.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/**
 * Checks the screen (the shell's <main>) and any open dialog; the shell's own
 * parts are checked with the shell. `exclude`: selectors of parts left out.
 */
export async function seriousAxeViolations(page, { exclude = [] } = {}) {
  // evaluate() is not subject to the page's content-security policy, a script tag would be.
  await page.evaluate(AXE_SOURCE);
  return page.evaluate(async (left) => {
    const include = ['main', '[role="dialog"]'].filter((selector) => document.querySelector(selector)).map((s) => [s]);
    const { violations } = await window.axe.run({ include, exclude: left.map((s) => [s]) }, { resultTypes: ['violations'] });
    return violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }, exclude);
}
