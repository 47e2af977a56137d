import { t } from '../../i18n/i18n';

// The assisted mode speaks French in both languages: the catalogs hold no
// "wizard" group, so the call site gives the text.
const WIZARD_TEXTS = {
  success: 'Emprunt enregistré !',
  notFound: 'Code inconnu',
  unknownOffline: 'Code inconnu hors ligne : ce kiosk ne l’a jamais vu',
  unitAlreadyInCart: 'Cet exemplaire est déjà dans le panier',
  offlineMark: 'hors ligne',
  offlineMarkHint: 'Ajouté sans réponse du service : stock inconnu',
  back: 'Retour',
  title: 'Mode assisté',
  step1: '1 / 3',
  step2: '2 / 3',
  step3: '3 / 3',
  renterPrompt: 'Qui est le bénévole ?',
  change: 'Changer',
  scanPrompt: 'Scannez les objets à emprunter, ou cherchez-les ci-dessous.',
  searchPlaceholder: 'Tapez le nom de l’objet…',
  empty: 'Aucun objet pour le moment. En attente d’un scan…',
  remove: 'Retirer',
  reviewPrompt: 'Vérifiez et validez.',
  renterLabel: 'Bénévole',
  next: 'Suivant',
  confirm: 'Valider l’emprunt',
} as const;

export type WizardTextKey = keyof typeof WIZARD_TEXTS;

export function wizardText(key: WizardTextKey): string {
  return t(`wizard.${key}`, { defaultValue: WIZARD_TEXTS[key] });
}
