// Figures in the kiosk's language: ages ("il y a 3 min") and sizes.

const AGE_STEPS: ReadonlyArray<[Intl.RelativeTimeFormatUnit, number]> = [
  ['second', 60],
  ['minute', 60],
  ['hour', 24],
  ['day', Infinity],
];

/** How long ago `at` was, seen at `now`. */
export function formatAge(at: number, now: number, locale: string): string {
  let amount = Math.max(0, Math.round((now - at) / 1000));
  for (const [unit, next] of AGE_STEPS) {
    if (amount < next) return new Intl.RelativeTimeFormat(locale, { numeric: 'auto' }).format(-amount, unit);
    amount = Math.floor(amount / next);
  }
  return '';
}

const SIZE_UNITS = ['byte', 'kilobyte', 'megabyte', 'gigabyte', 'terabyte'] as const;

/** A size in decimal units, as file managers show them. */
export function formatBytes(bytes: number, locale: string): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < SIZE_UNITS.length - 1) {
    value /= 1000;
    unit += 1;
  }
  return new Intl.NumberFormat(locale, { style: 'unit', unit: SIZE_UNITS[unit], maximumFractionDigits: unit === 0 ? 0 : 1 }).format(value);
}
