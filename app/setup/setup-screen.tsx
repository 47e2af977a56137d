import { ArrowLeft, CircleAlert, CircleCheck, LoaderCircle, Settings } from 'lucide-react';
import { useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { resetApiClient } from '../service/api-client';
import { isTokenRefusal } from '../service/api-config';
import { useConfigStore } from '../config/config-store';
import type { InitialRentalStatus, Theme } from '../config/settings-store';
import { useSettingsStore } from '../config/settings-store';
import { ChoiceButton, ChoiceGroup, EnabledToggle, Field, inputClass, SettingRow } from './form-controls';
import { filterPinInput, FORM_PIN_MAX_LENGTH } from './form-rules';
import { openedFromSettings } from './navigation-state';
import { LABEL_SIZE_INPUT_IDS, PrinterSettings } from './printer-settings';
import { QuickSetupPanel } from './quick-setup-panel';
import { StatusSection } from './status/status-section';
import { TokenRefusedNotice } from './token-refused-notice';
import { formFromStores, formWithPayload, labelSizesToSave, saveForm, type LabelSizeName, type SetupForm } from './setup-form';
import { useConnectionTest, type ConnectionTestState } from './use-connection-test';

const EXAMPLE_API_URL = 'https://app.ledrona.ch/api/v1';
const MISSING_HINT_ID = 'setup-missing-hint';

function missingHintKey(form: SetupForm): string | null {
  const noUrl = form.apiBaseUrl === '';
  const noToken = form.apiToken === '';
  if (noUrl && noToken) return 'setup.needsUrlAndToken';
  if (noUrl) return 'setup.needsUrl';
  if (noToken) return 'setup.needsToken';
  return null;
}

function TestResult({ state }: { state: ConnectionTestState }) {
  const { t } = useTranslation();
  if (state.status === 'success') {
    return (
      <div role="status" className="flex items-center gap-3 rounded-xl border border-emerald-300 bg-emerald-50 px-4 py-3 text-base font-medium text-emerald-800 dark:border-emerald-700 dark:bg-emerald-950 dark:text-emerald-200">
        <CircleCheck aria-hidden className="size-6 shrink-0" />
        {t('setup.testSuccess')}
      </div>
    );
  }
  if (state.status === 'error') {
    return (
      <div role="alert" className="flex items-center gap-3 rounded-xl border border-red-300 bg-red-50 px-4 py-3 text-base font-medium text-red-800 dark:border-red-700 dark:bg-red-950 dark:text-red-200">
        <CircleAlert aria-hidden className="size-6 shrink-0" />
        {state.message}
      </div>
    );
  }
  return null;
}

function Section({ children }: { children: ReactNode }) {
  return <div className="flex flex-col gap-5 border-t border-slate-200 pt-5 dark:border-slate-700">{children}</div>;
}

export function SetupScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const [form, setForm] = useState<SetupForm>(formFromStores);
  const [invalidSize, setInvalidSize] = useState<LabelSizeName | null>(null);
  const soundEnabled = useSettingsStore((s) => s.soundEnabled);
  const setSoundEnabled = useSettingsStore((s) => s.setSoundEnabled);
  const configured = useConfigStore((s) => s.isConfigured);
  const test = useConnectionTest();

  // A shown test result belongs to the URL and token it tested: any change of
  // either, typed or from a payload, takes it away.
  const replaceForm = (next: SetupForm) => {
    if (next.apiBaseUrl !== form.apiBaseUrl || next.apiToken !== form.apiToken) test.clear();
    if (invalidSize !== null && next[invalidSize] !== form[invalidSize]) setInvalidSize(null);
    setForm(next);
  };
  const update = (patch: Partial<SetupForm>) => replaceForm({ ...form, ...patch });
  const missingHint = missingHintKey(form);
  const incomplete = missingHint !== null;
  const testing = test.state.status === 'testing';
  const canGoBack = configured && openedFromSettings(location.state);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (incomplete) return;
    const check = labelSizesToSave(form);
    if ('invalid' in check) {
      setInvalidSize(check.invalid);
      document.getElementById(LABEL_SIZE_INPUT_IDS[check.invalid])?.focus();
      return;
    }
    test.supersede();
    await saveForm(form, check.sizes, resetApiClient);
    void navigate('/');
  };

  const themes: ReadonlyArray<{ value: Theme; label: string }> = [
    { value: 'light', label: t('setup.themeLight') },
    { value: 'dark', label: t('setup.themeDark') },
    { value: 'system', label: t('setup.themeSystem') },
  ];
  const statuses: ReadonlyArray<{ value: InitialRentalStatus; label: string }> = [
    { value: 'in_treatment', label: t('setup.initialRentalStatusInTreatment') },
    { value: 'ongoing', label: t('setup.initialRentalStatusOngoing') },
  ];

  return (
    // Its own scroller, with scroll padding at the bottom: what the keyboard
    // scrolls into view stops above the sticky buttons instead of behind them.
    // Spacing goes inside, so the buttons stick to the very bottom edge.
    <div className="h-full scroll-pb-60 overflow-auto">
      <div className="px-4 py-8 pb-16">
        <div className="mx-auto flex max-w-3xl flex-col gap-6 rounded-3xl border border-slate-200 bg-white p-8 dark:border-slate-800 dark:bg-slate-900">
          <div className="flex flex-wrap items-center justify-between gap-3">
            <h1 className="flex items-center gap-3 text-3xl font-bold">
              <Settings aria-hidden className="size-8 text-primary-600 dark:text-primary-400" />
              {t('setup.title')}
            </h1>
            {canGoBack && (
              <button
                type="button"
                onClick={() => void navigate('/cockpit')}
                className="flex min-h-12 items-center gap-2 rounded-xl border border-slate-300 px-4 text-base font-medium text-slate-800 hover:bg-slate-50 dark:border-slate-600 dark:text-slate-100 dark:hover:bg-slate-800"
              >
                <ArrowLeft aria-hidden className="size-5" />
                {t('setup.backToCockpit')}
              </button>
            )}
          </div>
          {isTokenRefusal(location.search) && <TokenRefusedNotice />}
          {configured && <StatusSection />}

          <QuickSetupPanel
            onApplied={(payload) => {
              // The payload rewrote the stores and refills URL and token.
              test.supersede();
              test.clear();
              setInvalidSize(null);
              setForm((f) => formWithPayload(f, payload));
            }}
          />

          <form onSubmit={submit} className="flex flex-col gap-5" noValidate>
            <Field label={t('setup.apiUrl')} htmlFor="setup-url">
              <input
                id="setup-url"
                // Not type="url": its value sanitising would trim what the user typed,
                // and the URL is saved exactly as typed.
                type="text"
                inputMode="url"
                value={form.apiBaseUrl}
                onChange={(e) => update({ apiBaseUrl: e.target.value })}
                placeholder={EXAMPLE_API_URL}
                autoComplete="off"
                spellCheck={false}
                className={inputClass}
              />
            </Field>

            <Field label={t('setup.apiToken')} htmlFor="setup-token">
              <input
                id="setup-token"
                type="password"
                value={form.apiToken}
                onChange={(e) => update({ apiToken: e.target.value })}
                autoComplete="off"
                spellCheck={false}
                className={inputClass}
              />
            </Field>

            <Field label={t('setup.pinLabel')} htmlFor="setup-pin">
              <input
                id="setup-pin"
                type="password"
                inputMode="numeric"
                maxLength={FORM_PIN_MAX_LENGTH}
                value={form.pin}
                onChange={(e) => update({ pin: filterPinInput(e.target.value) })}
                placeholder={t('setup.pinPlaceholder')}
                autoComplete="off"
                className={`${inputClass} max-w-48 tracking-widest`}
              />
            </Field>

            <Section>
              <PrinterSettings value={form} onChange={update} invalidSize={invalidSize} />
            </Section>

            <Section>
              <SettingRow label={t('setup.theme')}>
                <ChoiceGroup label={t('setup.theme')} value={form.theme} options={themes} onChange={(theme) => update({ theme })} />
              </SettingRow>
              <SettingRow label={t('setup.scanSound')}>
                <EnabledToggle label={t('setup.scanSound')} on={soundEnabled} onChange={setSoundEnabled} />
              </SettingRow>
              <SettingRow label={t('setup.initialRentalStatus')}>
                <ChoiceGroup
                  label={t('setup.initialRentalStatus')}
                  value={form.initialRentalStatus}
                  options={statuses}
                  onChange={(initialRentalStatus) => update({ initialRentalStatus })}
                />
              </SettingRow>
              <SettingRow label={t('setup.autoSplitConsumption')}>
                <EnabledToggle
                  label={t('setup.autoSplitConsumption')}
                  on={form.autoSplitConsumptionFromRental}
                  onChange={(autoSplitConsumptionFromRental) => update({ autoSplitConsumptionFromRental })}
                />
              </SettingRow>
            </Section>

            <Section>
              <Field label={t('setup.searchSynonyms')} htmlFor="setup-synonyms" help={t('setup.searchSynonymsHelp')}>
                <textarea
                  id="setup-synonyms"
                  rows={3}
                  value={form.searchSynonyms}
                  onChange={(e) => update({ searchSynonyms: e.target.value })}
                  placeholder={t('setup.searchSynonymsPlaceholder')}
                  spellCheck={false}
                  className={`${inputClass} h-auto min-h-24 py-3 font-mono text-base`}
                />
              </Field>
              <SettingRow label={t('setup.visibleMenuEntries')}>
                <div className="flex flex-wrap gap-2">
                  <ChoiceButton selected={form.showCockpitNav} pressed={form.showCockpitNav} onClick={() => update({ showCockpitNav: !form.showCockpitNav })}>
                    {t('setup.menuCockpit')}
                  </ChoiceButton>
                  <ChoiceButton selected={form.showBulkReturnNav} pressed={form.showBulkReturnNav} onClick={() => update({ showBulkReturnNav: !form.showBulkReturnNav })}>
                    {t('setup.menuBulkReturn')}
                  </ChoiceButton>
                </div>
              </SettingRow>
              <SettingRow label={t('setup.visibleCockpitModes')}>
                <div className="flex flex-wrap gap-2">
                  <ChoiceButton selected={form.showSaleMode} pressed={form.showSaleMode} onClick={() => update({ showSaleMode: !form.showSaleMode })}>
                    {t('cockpit.modeSale')}
                  </ChoiceButton>
                  <ChoiceButton selected={form.showConsumptionMode} pressed={form.showConsumptionMode} onClick={() => update({ showConsumptionMode: !form.showConsumptionMode })}>
                    {t('cockpit.modeConsumption')}
                  </ChoiceButton>
                </div>
              </SettingRow>
            </Section>

            {/* Kept in view while the long form scrolls: saving is one touch away. */}
            <div className="sticky bottom-0 -mx-8 -mb-8 flex flex-col gap-3 rounded-b-3xl border-t border-slate-200 bg-white px-8 pt-4 pb-6 dark:border-slate-700 dark:bg-slate-900">
              <TestResult state={test.state} />
              {missingHint !== null && (
                <p id={MISSING_HINT_ID} className="text-base text-slate-700 dark:text-slate-300">
                  {t(missingHint)}
                </p>
              )}
              <button
                type="button"
                disabled={testing || incomplete}
                aria-describedby={incomplete ? MISSING_HINT_ID : undefined}
                onClick={() => void test.run(form.apiBaseUrl, form.apiToken)}
                className="flex h-14 w-full items-center justify-center gap-2 rounded-xl border-2 border-primary-600 text-lg font-semibold text-primary-700 hover:bg-primary-50 disabled:cursor-not-allowed disabled:border-slate-300 disabled:text-slate-400 dark:border-primary-400 dark:text-primary-300 dark:hover:bg-primary-950 dark:disabled:border-slate-700 dark:disabled:text-slate-500"
              >
                {testing ? (
                  <>
                    <LoaderCircle aria-hidden className="size-6 animate-spin" />
                    {t('setup.testing')}
                  </>
                ) : (
                  t('setup.testConnection')
                )}
              </button>
              <button
                type="submit"
                disabled={incomplete}
                aria-describedby={incomplete ? MISSING_HINT_ID : undefined}
                className="h-14 w-full rounded-xl bg-emerald-700 text-lg font-semibold text-white hover:bg-emerald-800 disabled:cursor-not-allowed disabled:bg-slate-300 disabled:text-slate-500 dark:disabled:bg-slate-700 dark:disabled:text-slate-400"
              >
                {t('setup.saveAndLaunch')}
              </button>
            </div>
          </form>
        </div>
      </div>
    </div>
  );
}
