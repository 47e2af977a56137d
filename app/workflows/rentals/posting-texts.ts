import { t } from '../../i18n/i18n';
import type { MovementKind } from '../../service/types';

const ACTIVITY_LABEL: Record<MovementKind | 'return', string> = {
  rental: 'activity.checkoutLabel',
  sale: 'activity.saleLabel',
  consumption: 'activity.consumptionLabel',
  return: 'activity.returnLabel',
};

/** The success overlay's second line: whom the posting was for; nothing without a renter. */
export function forRenter(renterName: string): string {
  return renterName === '' ? '' : t('common.forRenter', { name: renterName });
}

/** The first line of a posting's activity entry, in the language of the moment it was made. */
export function activityLabel(kind: MovementKind | 'return', renterName: string): string {
  return t(ACTIVITY_LABEL[kind], { name: renterName });
}
