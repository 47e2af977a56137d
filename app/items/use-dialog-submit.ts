import { useState } from 'react';

/** The busy flag and error text of an item dialog's one operation; the dialog closes once it succeeds. */
export function useDialogSubmit(close: () => void) {
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState('');

  const run = async (operation: () => Promise<void>, failureText: (failure: unknown) => string) => {
    setError('');
    setSubmitting(true);
    try {
      await operation();
      close();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setSubmitting(false);
    }
  };

  return { submitting, error, setError, run };
}
