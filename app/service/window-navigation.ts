/** Loads a route of the kiosk application afresh: everything restarts from local storage. */
export function loadFreshPage(path: string): void {
  window.location.assign(path);
}
