import { TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isRouteErrorResponse, useRouteError } from 'react-router';

function describe(error: unknown): string {
  if (isRouteErrorResponse(error)) return `${error.status} ${error.statusText}`;
  if (error instanceof Error) return error.stack ?? error.message;
  return String(error);
}

/** Shown in place of a screen that failed to render; the shell stays usable. */
export function RouteErrorNotice() {
  const { t } = useTranslation();
  const error = useRouteError();
  const [showDetails, setShowDetails] = useState(false);
  return (
    <div role="alert" className="mx-auto mt-16 max-w-xl rounded-2xl border border-red-200 bg-white p-6 shadow-sm dark:border-red-900 dark:bg-slate-900">
      <div className="flex items-center gap-3">
        <TriangleAlert aria-hidden className="size-7 text-red-600 dark:text-red-400" />
        <h1 className="text-xl font-semibold">{t('shell.routeError.title')}</h1>
      </div>
      <button
        type="button"
        aria-expanded={showDetails}
        onClick={() => setShowDetails((v) => !v)}
        className="mt-4 rounded-lg border border-slate-300 px-4 py-2 font-medium hover:bg-slate-50 dark:border-slate-600 dark:hover:bg-slate-800"
      >
        {showDetails
          ? t('shell.routeError.hideDetails')
          : t('shell.routeError.showDetails')}
      </button>
      {showDetails && (
        <pre className="mt-4 max-h-72 overflow-auto rounded-lg bg-slate-100 p-3 text-sm whitespace-pre-wrap text-slate-700 dark:bg-slate-800 dark:text-slate-200">
          {describe(error)}
        </pre>
      )}
    </div>
  );
}
