// Checks of what a volunteer sees of a view, run inside the page: controls
// that something covers, controls out of sight, placeholders and texts cut
// short, and French catalog texts on an English kiosk.
import { build } from 'esbuild';
import { join } from 'node:path';
import { REPO } from './harness.mjs';

/** The kiosk window's own size, and the smallest screen it is used on. */
export const KIOSK_SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 768 },
];

// What a person presses or types into, outside what an open modal hides.
const CONTROLS = 'button, a[href], input:not([type="hidden"]), select, textarea, [role="tab"]';

/**
 * The controls a person could press that something else covers: a point at
 * the middle or near an edge of a control that hits another element. Controls
 * their scroll box clips, those an open modal hides and the visually hidden
 * ones are left out.
 */
export function coveredControls(page) {
  return page.evaluate((selector) => {
    const clipped = (el, rect) => {
      for (let box = el.parentElement; box; box = box.parentElement) {
        if (!/auto|scroll|hidden/.test(getComputedStyle(box).overflowY)) continue;
        const r = box.getBoundingClientRect();
        if (rect.top < r.top || rect.bottom > r.bottom || rect.left < r.left || rect.right > r.right) return true;
      }
      return rect.bottom > window.innerHeight || rect.right > window.innerWidth;
    };
    const covered = [];
    for (const el of document.querySelectorAll(selector)) {
      if (el.closest('[aria-hidden="true"], [inert]') || getComputedStyle(el).visibility === 'hidden') continue;
      const rect = el.getBoundingClientRect();
      if (rect.width < 2 || rect.height < 2 || clipped(el, rect)) continue;
      // The middle of each edge, not the rounded corners, which hit nothing.
      const [x, y] = [(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2];
      const points = [
        [x, y],
        [rect.left + 3, y],
        [rect.right - 3, y],
        [x, rect.top + 3],
        [x, rect.bottom - 3],
      ];
      // A field's own label over its edge is the field too.
      const hitsItself = (hit) => el.contains(hit) || (hit instanceof HTMLLabelElement && hit.control === el);
      if (points.some(([px, py]) => !hitsItself(document.elementFromPoint(px, py)))) {
        covered.push(el.getAttribute('aria-label') || el.textContent.trim() || el.getAttribute('placeholder') || el.outerHTML.slice(0, 60));
      }
    }
    return covered;
  }, CONTROLS);
}

// Of the elements given (the first `limit`), the names of those not wholly in
// sight: outside the window, or cut by a box they scroll in. Runs in the page.
function notInSight(elements, limit) {
  const inSight = (el) => {
    const rect = el.getBoundingClientRect();
    if (rect.width === 0 || rect.top < 0 || rect.left < 0 || rect.bottom > window.innerHeight + 0.5 || rect.right > window.innerWidth + 0.5) {
      return false;
    }
    for (let box = el.parentElement; box; box = box.parentElement) {
      if (!/auto|scroll|hidden/.test(getComputedStyle(box).overflowY)) continue;
      const r = box.getBoundingClientRect();
      if (rect.top < r.top - 0.5 || rect.bottom > r.bottom + 0.5) return false;
    }
    return true;
  };
  return elements
    .slice(0, limit ?? elements.length)
    .filter((el) => !inSight(el))
    .map((el) => (el.getAttribute('aria-label') || el.textContent).trim().slice(0, 60));
}

/** Of what `locator` finds (the first `limit`), what is not wholly in sight; finding nothing is reported too. */
export async function outOfSight(locator, limit) {
  if ((await locator.count()) === 0) return [`nothing found by ${locator}`];
  return locator.evaluateAll(notInSight, limit);
}

/** Whether the page or the shell's content area was scrolled to show anything. */
export function pageScrolled(page) {
  return page.evaluate(() => {
    const main = document.querySelector('main');
    return document.scrollingElement.scrollTop > 0 || (main !== null && main.scrollTop > 0);
  });
}

/** Placeholders of empty visible fields wider than the field's text box, as "placeholder: needed > room" lines. */
export function cutPlaceholders(page) {
  return page.evaluate(() => {
    const context = document.createElement('canvas').getContext('2d');
    return [...document.querySelectorAll('input[placeholder], textarea[placeholder]')]
      .filter((el) => el.value === '' && el.getBoundingClientRect().width > 0 && !el.closest('[aria-hidden="true"]'))
      .filter((el) => el.tagName === 'INPUT')
      .map((el) => {
        const style = getComputedStyle(el, '::placeholder');
        context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const own = getComputedStyle(el);
        const room = el.clientWidth - parseFloat(own.paddingLeft) - parseFloat(own.paddingRight);
        return { text: el.placeholder, needed: context.measureText(el.placeholder).width, room };
      })
      .filter(({ needed, room }) => needed > room)
      .map(({ text, needed, room }) => `${text}: ${Math.ceil(needed)} > ${Math.floor(room)}`);
  });
}

/** Texts cut short with an ellipsis where they show, as their full text. */
export function cutTexts(page) {
  return page.evaluate(() =>
    [...document.body.querySelectorAll('*')]
      .filter((el) => getComputedStyle(el).textOverflow === 'ellipsis' && el.getClientRects().length > 0)
      .filter((el) => el.scrollWidth > el.clientWidth + 1)
      .map((el) => el.textContent.trim()),
  );
}

async function catalog(file, name) {
  const built = await build({ entryPoints: [join(REPO, file)], bundle: true, write: false, format: 'esm', platform: 'neutral', logLevel: 'silent' });
  const module = await import(`data:text/javascript;base64,${Buffer.from(built.outputFiles[0].text).toString('base64')}`);
  return module[name];
}

function flatten(tree, prefix = '') {
  return Object.entries(tree).flatMap(([key, value]) => (typeof value === 'string' ? [[prefix + key, value]] : flatten(value, `${prefix}${key}.`)));
}

/**
 * The French texts an English kiosk must never show: every value of the
 * French catalog that the English one words differently, as the source of a
 * pattern where each placeholder matches any text.
 */
export async function frenchOnlyTexts() {
  const [fr, en] = await Promise.all([catalog('app/i18n/fr.ts', 'fr'), catalog('app/i18n/en.ts', 'en')]);
  const english = new Map(flatten(en));
  const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return flatten(fr)
    .filter(([key, text]) => english.get(key) !== text)
    // Texts of a letter or two ("1 / 3" aside, none) say nothing on their own.
    .filter(([, text]) => text.replace(/\{\{\w+\}\}/g, '').replace(/[^\p{L}]/gu, '').length >= 3)
    .map(([key, text]) => ({ key, source: text.split(/\{\{\w+\}\}/).map(escape).join('[\\s\\S]+?') }));
}

/**
 * The texts of the page (text, placeholders, accessible names, titles) that
 * hold a French catalog text, as "key: text" lines; `exclude`: CSS selectors
 * of regions left out (a label preview is the printout, in its own words).
 */
export function frenchOnPage(page, texts, exclude = []) {
  return page.evaluate(
    ([texts, exclude]) => {
      const shown = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.parentElement.closest('script, style') || exclude.some((s) => node.parentElement.closest(s))) continue;
        if (node.textContent.trim() !== '') shown.push(node.textContent.trim());
      }
      for (const el of document.querySelectorAll('[placeholder], [aria-label], [title], [alt]')) {
        if (exclude.some((s) => el.closest(s))) continue;
        for (const name of ['placeholder', 'aria-label', 'title', 'alt']) if (el.getAttribute(name)) shown.push(el.getAttribute(name));
      }
      const patterns = texts.map(({ key, source }) => ({ key, pattern: new RegExp(`(?<!\\p{L})${source}(?!\\p{L})`, 'u') }));
      return [...new Set(shown)].flatMap((text) => patterns.filter(({ pattern }) => pattern.test(text)).map(({ key }) => `${key}: ${text}`));
    },
    [texts, exclude],
  );
}
