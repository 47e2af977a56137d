import { LayoutDashboard, PackageX, Settings, Sparkles, Users, type LucideIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Link, NavLink } from 'react-router';
import logoUrl from '../../assets/logo.png';
import { useSettingsStore } from '../config/settings-store';
import { Tooltip } from '../ui/tooltip';

interface NavEntry {
  path: string;
  labelKey: string;
  icon: LucideIcon;
  visible: (flags: { cockpit: boolean; bulkReturn: boolean }) => boolean;
}

// Assisted mode and Who holds what have no flag of their own: they follow the cockpit's.
const ENTRIES: NavEntry[] = [
  { path: '/cockpit', labelKey: 'nav.cockpit', icon: LayoutDashboard, visible: (f) => f.cockpit },
  { path: '/bulk-return', labelKey: 'nav.bulkReturn', icon: PackageX, visible: (f) => f.bulkReturn },
  { path: '/wizard', labelKey: 'nav.wizard', icon: Sparkles, visible: (f) => f.cockpit },
  { path: '/holders', labelKey: 'nav.holders', icon: Users, visible: (f) => f.cockpit },
];

export function NavBar({ onSettings }: { onSettings: () => void }) {
  const { t } = useTranslation();
  const cockpit = useSettingsStore((s) => s.showCockpitNav);
  const bulkReturn = useSettingsStore((s) => s.showBulkReturnNav);
  const entries = ENTRIES.filter((e) => e.visible({ cockpit, bulkReturn }));

  return (
    <header className="flex h-16 shrink-0 items-center gap-2 border-b border-slate-200 bg-white px-3 dark:border-slate-800 dark:bg-slate-900">
      <Link to="/cockpit" className="grid size-12 shrink-0 place-items-center rounded-lg" aria-label="Ledrona">
        <img src={logoUrl} alt="" className="size-10" draggable={false} />
      </Link>
      <div aria-hidden className="mx-2 h-8 w-px bg-slate-300 dark:bg-slate-700" />
      <nav className="flex h-full items-stretch gap-1">
        {entries.map(({ path, labelKey, icon: Icon }) => (
          <NavLink
            key={path}
            to={path}
            // The visible label is hidden on narrow windows; the name stays.
            aria-label={t(labelKey)}
            className={({ isActive }) =>
              `flex items-center gap-2 border-b-[3px] px-4 pt-[3px] text-base font-medium ${
                isActive
                  ? 'border-primary-600 text-primary-700 dark:border-primary-400 dark:text-primary-300'
                  : 'border-transparent text-slate-600 hover:text-slate-900 dark:text-slate-300 dark:hover:text-white'
              }`
            }
          >
            <Icon aria-hidden className="size-6 shrink-0" />
            {/* Icons alone from a narrow window down; the kiosk's 1280 px shows labels too. */}
            <span className="hidden md:inline">{t(labelKey)}</span>
          </NavLink>
        ))}
      </nav>
      <div className="flex-1" />
      <Tooltip label={t('pin.settingsAccess')} align="end">
        <button
          type="button"
          onClick={onSettings}
          aria-label={t('pin.settingsAccess')}
          className="grid size-12 place-items-center rounded-xl text-slate-600 hover:bg-slate-100 hover:text-slate-900 dark:text-slate-300 dark:hover:bg-slate-800 dark:hover:text-white"
        >
          <Settings aria-hidden className="size-7" />
        </button>
      </Tooltip>
    </header>
  );
}
