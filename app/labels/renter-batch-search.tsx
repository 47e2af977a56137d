import { CheckCheck } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { toRenterLabelTarget } from '../service/mappings';
import type { LabelTarget } from '../service/types';
import { TagRow } from '../workflows/renters/renter-picker';
import { useRenterSearch } from '../workflows/renters/use-renter-search';
import { BatchResults, BatchSearchField, targetKey } from './batch-targets';

type Props = {
  selectedKeys: ReadonlySet<string>;
  onSelect: (targets: LabelTarget[]) => void;
};

/** The batch dialog's renters: found by name or by tag (a team), added one by one or all at once. */
export function RenterBatchSearch({ selectedKeys, onSelect }: Props) {
  const { t } = useTranslation();
  const search = useRenterSearch({ recentWanted: false });
  // A renter without a uuid has no badge to print.
  const targets = search.results.filter((renter) => renter.uuid).map(toRenterLabelTarget);
  const unselected = targets.filter((target) => !selectedKeys.has(targetKey(target)));
  const placeholder = t('batchPrint.searchRentersPlaceholder');

  return (
    <>
      <BatchSearchField value={search.text} onChange={search.setText} placeholder={placeholder} searching={search.searching} autoFocus />
      <TagRow tags={search.tags} selectedIds={search.selectedTagIds} onToggle={search.toggleTag} />
      {targets.length > 0 && (
        <button
          type="button"
          disabled={unselected.length === 0}
          onClick={() => onSelect(unselected)}
          className="flex items-center gap-2 self-start rounded-lg border border-slate-300 px-3 py-2 text-base font-medium hover:bg-slate-100 disabled:opacity-50 dark:border-slate-600 dark:hover:bg-slate-800"
        >
          <CheckCheck aria-hidden className="size-5" />
          {t('batchPrint.selectAll', { count: targets.length })}
        </button>
      )}
      <BatchResults targets={targets} selectedKeys={selectedKeys} onSelect={(target) => onSelect([target])} label={placeholder} />
    </>
  );
}
