// Links meant for another window (target "_blank", or Ctrl/Shift held) to
// web, mail or phone addresses open with the desktop's default application:
// the kiosk window itself never leaves its own page.
(() => {
  const handler = window.webkit?.messageHandlers?.ledrona;
  if (!handler) return;
  const external = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  // On window, in the bubbling phase: runs after the page's own handlers, so
  // a click the page has handled (defaultPrevented) is left alone.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!(link instanceof HTMLAnchorElement)) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    if (!external.has(link.protocol)) return;
    event.preventDefault();
    handler.postMessage({ name: 'opener_open', args: { url: link.href } }).catch((error) => {
      console.warn('[opener] could not open', link.href, error);
    });
  });
})();
