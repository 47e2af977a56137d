import type { MovementKind } from '../../service/types';

export type CockpitMode = 'rental' | 'sale' | 'return' | 'session' | 'consumption';

export interface ModeInfo {
  mode: CockpitMode;
  labelKey: string;
  /** Tab colour: the active tab is filled, the others carry a coloured edge. */
  active: string;
  idle: string;
}

// Tab order. The 700 shades keep white text legible in both themes.
export const MODES: readonly ModeInfo[] = [
  { mode: 'rental', labelKey: 'cockpit.modeRental', active: 'bg-green-700 text-white', idle: 'border-green-700' },
  { mode: 'sale', labelKey: 'cockpit.modeSale', active: 'bg-blue-700 text-white', idle: 'border-blue-700' },
  { mode: 'return', labelKey: 'cockpit.modeReturn', active: 'bg-orange-700 text-white', idle: 'border-orange-700' },
  { mode: 'session', labelKey: 'cockpit.modeSession', active: 'bg-teal-700 text-white', idle: 'border-teal-700' },
  { mode: 'consumption', labelKey: 'cockpit.modeConsumption', active: 'bg-purple-700 text-white', idle: 'border-purple-700' },
];

export function visibleModes(settings: { showSaleMode: boolean; showConsumptionMode: boolean }): ModeInfo[] {
  return MODES.filter(
    ({ mode }) => (mode !== 'sale' || settings.showSaleMode) && (mode !== 'consumption' || settings.showConsumptionMode),
  );
}

/** The checkout kind follows the mode; return and session lend as rentals. */
export function checkoutKind(mode: CockpitMode): MovementKind {
  if (mode === 'sale') return 'sale';
  if (mode === 'consumption') return 'consumption';
  return 'rental';
}
