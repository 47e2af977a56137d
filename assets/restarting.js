// The restarting page speaks the stored language (French unless English was
// chosen), read straight from the settings entry as the application does.
(function () {
  var language = 'fr';
  try {
    var entry = JSON.parse(localStorage.getItem('ledrona-kiosk-settings-storage') || 'null');
    if (entry && entry.state && entry.state.language === 'en') language = 'en';
  } catch (e) {
    // No readable entry: French.
  }
  document.documentElement.lang = language;
})();
