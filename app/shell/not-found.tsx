import { useTranslation } from 'react-i18next';

export function NotFound() {
  const { t } = useTranslation();
  return (
    <p className="mt-16 text-center text-lg text-slate-600 dark:text-slate-300">
      {t('shell.notFound')}
    </p>
  );
}
