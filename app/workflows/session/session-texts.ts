// The session view's texts exist in French only and are shown in French in
// both interface languages.
export const SESSION_TEXTS = {
  selectVolunteer: 'Sélectionnez un bénévole pour démarrer une session.',
  filterPlaceholder: 'Filtrer les retours par mot-clef…',
  submit: 'Valider la session',
  returnPaneTitle: 'À retourner',
  returnPaneLabel: 'Articles à retourner',
  checkoutPaneTitle: 'À ajouter',
  checkoutPaneLabel: 'Articles à ajouter',
  submitFailed: 'Une partie de la session n’a pas pu être validée.',
} as const;
