import { useTranslation } from 'react-i18next';

export function CockpitScreen() {
  const { t } = useTranslation();
  return (
    <div className="p-8">
      <h1 className="text-3xl font-semibold">{t('nav.cockpit')}</h1>
    </div>
  );
}
