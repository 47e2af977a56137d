import { Phone, User } from 'lucide-react';
import type { ReactNode } from 'react';
import type { Renter } from '../../service/types';

/** Tag names of a renter; the service may send tags as records. */
export function renterTagNames(renter: Pick<Renter, 'tags'>): string[] {
  return (renter.tags ?? []).map((tag) => (typeof tag === 'string' ? tag : tag.name));
}

export function RenterTagChips({ renter }: { renter: Pick<Renter, 'tags'> }) {
  const names = renterTagNames(renter);
  if (names.length === 0) return null;
  return (
    <span className="flex flex-wrap gap-1">
      {names.map((name) => (
        <span
          key={name}
          className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-medium text-amber-800 dark:bg-amber-900/40 dark:text-amber-200"
        >
          {name}
        </span>
      ))}
    </span>
  );
}

/** Person icon, name, tags and phone: the body of every renter card. */
export function RenterSummary({ renter, trailing }: { renter: Renter; trailing?: ReactNode }) {
  return (
    <span className="flex w-full items-center gap-3 text-left">
      <User aria-hidden className="size-6 shrink-0 text-slate-500" />
      <span className="flex min-w-0 flex-1 flex-col gap-1">
        <span className="truncate text-base font-semibold text-slate-900 dark:text-slate-100">{renter.name}</span>
        <RenterTagChips renter={renter} />
        {renter.phone ? (
          <span className="flex items-center gap-1 text-sm text-slate-600 dark:text-slate-400">
            <Phone aria-hidden className="size-3.5" />
            {renter.phone}
          </span>
        ) : null}
      </span>
      {trailing}
    </span>
  );
}
