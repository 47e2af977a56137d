import { useCallback, useMemo, useRef, useState } from 'react';
import { t } from '../../i18n/i18n';
import { toast } from '../../ui/toast';

export type PostingPart = 'checkout' | 'return';
export type SuccessMessage = { message: string; subMessage: string };
type Submission = { parts: PostingPart[]; accepted: Map<PostingPart, string> };

export interface PostingOutcomeOptions {
  /** No renter, empty basket, no return in progress. */
  clearAll: () => void;
  /** Clears one accepted half and keeps the rest of the cockpit. */
  clearPart: (part: PostingPart) => void;
}

export interface PostingOutcome {
  success: SuccessMessage | null;
  onCheckoutSuccess: (message: string, subMessage: string) => void;
  onReturnSuccess: (message: string, subMessage: string) => void;
  /** Starts the given postings together and reports a half that was not accepted. */
  submitTogether: (starts: ReadonlyArray<readonly [PostingPart, () => Promise<unknown>]>) => Promise<void>;
  closeSuccess: () => void;
  isSuccessShown: () => boolean;
}

/**
 * The success overlay and what closing it clears. After a session submit of
 * which one half was accepted and the other refused (or is still running),
 * closing clears only the accepted half: the other stays with its renter,
 * ready to try again.
 */
export function usePostingOutcome({ clearAll, clearPart }: PostingOutcomeOptions): PostingOutcome {
  const [success, setSuccess] = useState<SuccessMessage | null>(null);
  const shown = useRef(false);
  const accepted = useRef(new Set<PostingPart>());
  const submission = useRef<Submission | null>(null);
  const clear = useRef({ clearAll, clearPart });
  clear.current = { clearAll, clearPart };

  // The overlay of a session submit names every half accepted so far, one a line.
  const report = useCallback((part: PostingPart, message: string, subMessage: string) => {
    accepted.current.add(part);
    const current = submission.current;
    current?.accepted.set(part, message);
    const lines = current ? current.parts.flatMap((each) => current.accepted.get(each) ?? []) : [message];
    shown.current = true;
    setSuccess({ message: lines.join('\n'), subMessage });
  }, []);

  const closeSuccess = useCallback(() => {
    const current = submission.current;
    const unsettled = current ? current.parts.filter((part) => !current.accepted.has(part)) : [];
    if (unsettled.length === 0) clear.current.clearAll();
    else for (const part of accepted.current) clear.current.clearPart(part);
    accepted.current = new Set();
    submission.current = null;
    shown.current = false;
    setSuccess(null);
  }, []);

  const submitTogether = useCallback(async (starts: ReadonlyArray<readonly [PostingPart, () => Promise<unknown>]>) => {
    const current: Submission = { parts: starts.map(([part]) => part), accepted: new Map() };
    submission.current = current;
    await Promise.allSettled(starts.map(([, start]) => start()));
    const refused = current.parts.some((part) => !current.accepted.has(part));
    if (refused && current.accepted.size > 0) toast.error(t('session.submitFailed'));
  }, []);

  return useMemo(
    () => ({
      success,
      onCheckoutSuccess: (message: string, subMessage: string) => report('checkout', message, subMessage),
      onReturnSuccess: (message: string, subMessage: string) => report('return', message, subMessage),
      submitTogether,
      closeSuccess,
      isSuccessShown: () => shown.current,
    }),
    [success, report, submitTogether, closeSuccess],
  );
}
