import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../config/settings-store';
import { isRecord } from '../../lib/is-record';
import { describeError, isRequestFailure } from '../../service/errors';
import { bulkReturn, scanCode } from '../../service/kiosk-api';
import { refreshStockViews } from '../../service/query-client';
import type { BulkReturnEntry, BulkReturnResult } from '../../service/types';
import { toast } from '../../ui/toast';
import { playAddedChime, playErrorTone, playSuccessTone } from '../../scanner/feedback-tones';

/** One tool handed back; a scanned unit counts as its item. */
export type ReturnLine = {
  item_id: number;
  name: string;
  code: string | null;
  quantity: number;
  /** The rental the operator chose for a tool open on several. */
  stock_movement_id?: number;
  /** The rentals that tool was open on, kept to change the choice. */
  candidate_ids?: number[];
};

export type ReturnTool = Pick<ReturnLine, 'item_id' | 'name' | 'code'>;

type Results = Record<number, BulkReturnResult>;

// Tones here follow the sound setting, read when they play.
function sound(play: () => void): void {
  if (useSettingsStore.getState().soundEnabled) play();
}

/** Lines keep the order of first addition; a tool already listed counts one more. */
export function withOneMore(lines: ReturnLine[], tool: ReturnTool): ReturnLine[] {
  const existing = lines.find((line) => line.item_id === tool.item_id);
  if (!existing) return [...lines, { ...tool, quantity: 1 }];
  return lines.map((line) => (line === existing ? { ...line, quantity: line.quantity + 1 } : line));
}

function toEntry(line: ReturnLine): BulkReturnEntry {
  const entry: BulkReturnEntry = { item_id: line.item_id, returned_quantity: line.quantity };
  if (line.stock_movement_id !== undefined) entry.stock_movement_id = line.stock_movement_id;
  return entry;
}

/**
 * The list once `returned` (as sent) went back: their units leave it; units
 * of the same tool scanned during the submission remain.
 */
export function withoutReturned(lines: ReturnLine[], returned: ReturnLine[]): ReturnLine[] {
  const sentQuantity = new Map(returned.map((line) => [line.item_id, line.quantity]));
  return lines.flatMap((line) => {
    const gone = sentQuantity.get(line.item_id);
    if (gone === undefined) return [line];
    const left = line.quantity - gone;
    return left > 0 ? [{ item_id: line.item_id, name: line.name, code: line.code, quantity: left }] : [];
  });
}

/** The tool a code names, or null; a failed request rejects. */
async function lookUpTool(code: string): Promise<ReturnTool | null> {
  const reply = await scanCode(code);
  if (!reply.found || !reply.item) return null;
  return { item_id: reply.item.id, name: reply.item.name, code: reply.item.code || null };
}

function failedResults(byItem: Results): Results {
  return Object.fromEntries(Object.entries(byItem).filter(([, result]) => result.status !== 'returned'));
}

/**
 * The lines a refused submission names, each with the service's reason: a
 * 422 names its fields "items.N.…" after the entries sent.
 */
export function refusedLines(error: unknown, sent: readonly ReturnLine[]): Results {
  const body: unknown = isRequestFailure(error) ? error.response?.data : undefined;
  const errors = isRecord(body) && isRecord(body.errors) ? body.errors : {};
  const byItem: Results = {};
  for (const [field, messages] of Object.entries(errors)) {
    const line = sent[Number(/^items\.(\d+)\./.exec(field)?.[1] ?? NaN)];
    const message = Array.isArray(messages) && typeof messages[0] === 'string' ? messages[0] : undefined;
    if (line) byItem[line.item_id] = { item_id: line.item_id, status: 'error', stock_movement_id: null, ...(message ? { message } : {}) };
  }
  return byItem;
}

function withoutKey<T>(record: Record<number, T>, key: number): Record<number, T> {
  const next = { ...record };
  delete next[key];
  return next;
}

/** The return list of the bulk-return screen: adding, counting, submitting, choosing rentals. */
export function useReturnList() {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const [lines, setLines] = useState<ReturnLine[]>([]);
  const [results, setResults] = useState<Results>({});
  // Scans are not held back by a running lookup, so several may run at once.
  const [lookups, setLookups] = useState(0);
  const [submitting, setSubmitting] = useState(false);
  // Two quick presses come before the button is redrawn disabled.
  const submitRunning = useRef(false);

  const addTool = useCallback((tool: ReturnTool) => {
    setLines((current) => withOneMore(current, tool));
    sound(playAddedChime);
  }, []);

  /** Resolves a code and counts its tool; false when nothing was added. */
  const addByCode = useCallback(
    async (rawCode: string): Promise<boolean> => {
      const code = rawCode.trim();
      if (code === '') return false;
      setLookups((n) => n + 1);
      try {
        const tool = await lookUpTool(code);
        if (!tool) {
          sound(playErrorTone);
          toast.warning(t('scan.unknownCode', { code }));
          return false;
        }
        addTool(tool);
        return true;
      } catch (error) {
        sound(playErrorTone);
        toast.error(describeError(error, t('scan.scanError')));
        return false;
      } finally {
        setLookups((n) => n - 1);
      }
    },
    [addTool, t],
  );

  /** A scan typed into the search field: its tool is counted; a code that names none (or cannot be looked up) is left to the search. */
  const addScannedBurst = useCallback(
    (code: string): Promise<boolean> =>
      lookUpTool(code.trim()).then(
        (tool) => {
          if (tool) addTool(tool);
          return tool !== null;
        },
        () => false,
      ),
    [addTool],
  );

  const setQuantity = useCallback((itemId: number, quantity: number) => {
    setLines((current) => current.map((line) => (line.item_id === itemId ? { ...line, quantity } : line)));
  }, []);

  const remove = useCallback((itemId: number) => {
    setLines((current) => current.filter((line) => line.item_id !== itemId));
    setResults((current) => withoutKey(current, itemId));
  }, []);

  const clear = useCallback(() => {
    setLines([]);
    setResults({});
  }, []);

  const chooseRental = useCallback(
    (itemId: number, rentalId: number) => {
      const candidates = results[itemId]?.candidate_stock_movement_ids;
      setLines((current) =>
        current.map((line) =>
          line.item_id === itemId
            ? { ...line, stock_movement_id: rentalId, candidate_ids: candidates ?? line.candidate_ids }
            : line,
        ),
      );
      setResults((current) => withoutKey(current, itemId));
    },
    [results],
  );

  const submit = useCallback(async () => {
    if (lines.length === 0 || submitRunning.current) return;
    const sent = lines;
    submitRunning.current = true;
    setSubmitting(true);
    try {
      const reply = await bulkReturn(sent.map(toEntry));
      const byItem: Results = {};
      for (const result of reply.results) byItem[result.item_id] = result;
      // A line the reply says nothing about was not returned: it stays and counts as failed.
      const returned = sent.filter((line) => byItem[line.item_id]?.status === 'returned');
      const fail = sent.length - returned.length;
      const summary = t('bulkReturn.summary', { ok: returned.length, fail });
      sound(fail === 0 ? playSuccessTone : playErrorTone);
      if (fail === 0) toast.success(summary);
      else toast.warning(summary);
      // Scans that arrived during the submission stay listed.
      setLines((current) => withoutReturned(current, returned));
      setResults(fail === 0 ? {} : failedResults(byItem));
      if (returned.length > 0) void refreshStockViews(queryClient);
    } catch (error) {
      sound(playErrorTone);
      toast.error(describeError(error, t('bulkReturn.submitError')));
      // Nothing was booked; the lines the service named show why.
      const refused = refusedLines(error, sent);
      if (Object.keys(refused).length > 0) setResults(refused);
    } finally {
      submitRunning.current = false;
      setSubmitting(false);
    }
  }, [lines, t, queryClient]);

  return {
    lines,
    results,
    lookupRunning: lookups > 0,
    submitting,
    addTool,
    addByCode,
    addScannedBurst,
    setQuantity,
    remove,
    clear,
    chooseRental,
    submit,
  };
}
