import { useRouteError } from 'react-router';

/**
 * The root route's error element: a failure of the shell itself goes on to
 * the render-error screen instead of the router's built-in page.
 */
export function RethrowToTop(): never {
  throw useRouteError();
}
