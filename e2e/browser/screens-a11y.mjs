// axe-core run inside the page: the serious and critical violations of the
// current view, as short lines a failed assertion can show; and the checks
// axe has no rule for: placeholder contrast and the size of finger targets.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

async function withAxe(page) {
  // evaluate() is not subject to the page's content-security policy, a script tag would be.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
}

/**
 * Serious and critical violations within `include` (CSS selectors; by default
 * the screen, the shell's <main>, and any open dialog, the shell's own parts
 * being checked with the shell), leaving out `exclude`.
 */
export async function seriousAxeViolations(page, { include, exclude = [] } = {}) {
  await withAxe(page);
  return page.evaluate(
    async ([given, left]) => {
      const scope = given ?? ['main', '[role="dialog"]'].filter((selector) => document.querySelector(selector));
      const context = { include: scope.map((s) => [s]), exclude: left.map((s) => [s]) };
      const { violations } = await window.axe.run(context, { resultTypes: ['violations'] });
      return violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    },
    [include ?? null, exclude],
  );
}

// Elements a person touches. Those under what an open modal hides
// (aria-hidden) are out of reach until it closes.
const TARGETS = 'button, a[href], input:not([type="hidden"]), select, textarea, [role="button"], [role="radio"], [role="switch"], [role="tab"]';

/**
 * Visible controls smaller than 44 x 44 CSS px, as "name: W x H" lines.
 * `scope`: CSS selectors the controls lie inside (`include`) and outside (`exclude`).
 */
export function undersizedTargets(page, { include = ['body'], exclude = [] } = {}) {
  return page.evaluate(
    ([selector, include, exclude]) =>
      [...document.querySelectorAll(selector)]
        .filter((el) => include.some((s) => el.closest(s)) && !exclude.some((s) => el.closest(s)))
        .filter((el) => !el.closest('[aria-hidden="true"], [inert]') && getComputedStyle(el).visibility !== 'hidden')
        .map((el) => ({ el, box: el.getBoundingClientRect() }))
        .filter(({ box }) => box.width > 0 && box.height > 0 && (box.width < 44 || box.height < 44))
        .map(({ el, box }) => {
          const name = el.getAttribute('aria-label') || el.textContent.trim() || el.getAttribute('placeholder') || el.id;
          return `${name}: ${Math.round(box.width)} x ${Math.round(box.height)}`;
        }),
    [TARGETS, include, exclude],
  );
}

/**
 * Placeholders below the AA ratio of 4.5:1 against their field's own
 * background (axe's colour-contrast rule does not look at placeholders), as
 * "placeholder: ratio" lines. Every field of the kiosk paints its background.
 */
export async function faintPlaceholders(page, { include = ['body'], exclude = [] } = {}) {
  await withAxe(page);
  return page.evaluate(
    ([include, exclude]) => {
      const { Color, getContrast } = window.axe.commons.color;
      const parse = (text) => new Color().parseString(text);
      return [...document.querySelectorAll('input[placeholder], textarea[placeholder]')]
        .filter((el) => include.some((s) => el.closest(s)) && !exclude.some((s) => el.closest(s)))
        .filter((el) => el.getBoundingClientRect().width > 0)
        .map((el) => {
          const ratio = getContrast(parse(getComputedStyle(el).backgroundColor), parse(getComputedStyle(el, '::placeholder').color));
          return { text: el.getAttribute('placeholder'), ratio };
        })
        .filter(({ ratio }) => ratio < 4.5)
        .map(({ text, ratio }) => `${text}: ${ratio.toFixed(2)}:1`);
    },
    [include, exclude],
  );
}

/**
 * What a view must be free of, within `scope` (CSS selectors `include` and
 * `exclude`; the whole page by default): serious or critical axe violations,
 * placeholders below AA, finger targets below 44 x 44 px.
 */
export async function accessibilityProblems(page, scope = {}) {
  const { include = ['body'], exclude = [] } = scope;
  return {
    axe: await seriousAxeViolations(page, { include, exclude }),
    placeholders: await faintPlaceholders(page, { include, exclude }),
    targets: await undersizedTargets(page, { include, exclude }),
  };
}
