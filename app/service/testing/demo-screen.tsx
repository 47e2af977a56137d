// Screen tests against the demo backend: the kiosk configured on "mock://festival",
// every request spied on, and single answers replaced where a case needs it.
import { QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactNode } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { changeLanguage, initI18n } from '../../i18n/i18n';
import { scannerService } from '../../scanner/scanner-service';
import { useToastStore } from '../../ui/toast';
import { Toaster } from '../../ui/toaster';
import { setConfigSource } from '../api-client';
import { demoBackend, type DemoRequest } from '../demo-backend';
import { createKioskQueryClient } from '../query-client';

export const DEMO_BASE = 'mock://festival';

/** The demo backend's own answer, whatever a test put in its place. */
export const passOn = demoBackend.handle.bind(demoBackend);

/** The body the demo backend answers, straight from it. */
export function demoBody(request: DemoRequest): unknown {
  const outcome = passOn(request, DEMO_BASE);
  if (outcome.kind !== 'reply') throw new Error(outcome.message);
  return outcome.reply.body;
}

/** A replaced answer with a status other than 200. */
export class StatusReply {
  constructor(
    readonly status: number,
    readonly body: unknown,
  ) {}
}

/**
 * Answers the requests `match` picks itself (a body, a `StatusReply`, or an Error for a
 * request that never reaches the service); the demo backend answers the rest.
 */
export function overrideDemo(match: (request: DemoRequest) => unknown) {
  vi.mocked(demoBackend.handle).mockImplementation((request, baseUrl) => {
    const answer = match(request);
    if (answer === undefined) return passOn(request, baseUrl);
    if (answer instanceof Error) return { kind: 'unhandled', message: answer.message };
    const { status, body } = answer instanceof StatusReply ? answer : new StatusReply(200, answer);
    return { kind: 'reply', reply: { status, statusText: 'OK', headers: {}, body } };
  });
}

/** Every request the screen sent, oldest first; to one URL when given. */
export function sentRequests(url?: string): DemoRequest[] {
  const requests = vi.mocked(demoBackend.handle).mock.calls.map(([request]) => request);
  return url === undefined ? requests : requests.filter((request) => request.url === url);
}

/** French, the demo service, no notices left over, a fresh spy and real timers, for every case of the file. */
export function setUpDemoScreenTests(beforeEachCase?: () => void) {
  beforeAll(() => initI18n('fr'));
  beforeEach(() => {
    changeLanguage('fr');
    setConfigSource(() => ({ apiBaseUrl: DEMO_BASE, apiToken: 't' }));
    beforeEachCase?.();
    useToastStore.setState({ toasts: [] });
    vi.clearAllMocks();
    vi.spyOn(demoBackend, 'handle');
  });
  afterEach(() => {
    scannerService.stop();
    vi.useRealTimers();
  });
}

/** The screen on its route, with the cockpit a route away, the query client and the notices. */
export function renderOnRoute(path: string, screen: ReactNode) {
  const user = userEvent.setup();
  const router = createMemoryRouter(
    [
      { path, element: screen },
      { path: '/cockpit', element: <p>cockpit shown</p> },
    ],
    { initialEntries: [path] },
  );
  render(
    <QueryClientProvider client={createKioskQueryClient()}>
      <RouterProvider router={router} />
      <Toaster />
    </QueryClientProvider>,
  );
  return { user, router };
}
