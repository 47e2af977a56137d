// The page's console lines, uncaught errors included, go to the host, which
// writes them to the kiosk's output escaped, cut to 64 KiB and at a bounded
// rate; WebKit would write them raw. The page's own console still works.
(() => {
  const handler = window.webkit?.messageHandlers?.ledronaConsole;
  if (!handler) return;
  const post = handler.postMessage;
  const apply = Reflect.apply;
  const toWellFormed = String.prototype.toWellFormed;
  const stringify = JSON.stringify;
  // The host writes at most 64 KiB of a line; one character more tells it
  // the line was longer.
  const maxLength = 64 * 1024 + 1;

  const describe = (value) => {
    if (typeof value === 'string') return value;
    try {
      if (value instanceof Error) return `${value.name}: ${value.message}`;
      const json = stringify(value);
      return json === undefined ? String(value) : json;
    } catch {
      return Object.prototype.toString.call(value);
    }
  };

  const forward = (level, values) => {
    let text = '';
    for (let i = 0; i < values.length && text.length < maxLength; i += 1) text += (i > 0 ? ' ' : '') + describe(values[i]);
    try {
      apply(post, handler, [{ level, text: apply(toWellFormed, text.slice(0, maxLength), []) }]);
    } catch {
      // Logging never breaks the page.
    }
  };

  for (const name of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[name];
    const level = name.toUpperCase();
    console[name] = function (...values) {
      forward(level, values);
      return apply(original, this, values);
    };
  }
  window.addEventListener('error', (event) => {
    forward('ERROR', [`uncaught ${event.message} at ${event.filename}:${event.lineno}:${event.colno}`]);
  });
  window.addEventListener('unhandledrejection', (event) => forward('ERROR', ['unhandled rejection:', event.reason]));
})();
