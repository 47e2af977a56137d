import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setConfigSource } from './api-client';
import { createMovement, returnMovementLines } from './kiosk-api';
import { createFakeHttpService, installFakeHost, type FakeHost, type FakeHttpRequest } from './testing/fake-host';
import { newWriteKey, writeKeyHeaders } from './write-key';

const BASE = 'https://app.ledrona.ch/api/v1';
const lines = [{ item_id: 101, quantity: 1 }];
const returnLines = [{ item_id: 101, quantity: 1, lost_quantity: 0, damaged_quantity: 0, sold_quantity: 0, note: null }];

const writes: [string, (key?: string) => Promise<unknown>][] = [
  ['createMovement', (key) => createMovement('rental', 1, lines, 'ongoing', key)],
  ['returnMovementLines', (key) => returnMovementLines('mov-5001', returnLines, key)],
];

function keyHeader(headers: Record<string, string>): string | undefined {
  return Object.entries(headers).find(([name]) => name.toLowerCase() === 'idempotency-key')?.[1];
}

it('makes a fresh version-4 UUID per write and the header that carries it', () => {
  const a = newWriteKey();
  expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  expect(newWriteKey()).not.toBe(a);
  expect(writeKeyHeaders(a)).toEqual({ 'Idempotency-Key': a });
});

describe('inside the host', () => {
  let host: FakeHost;
  let sent: FakeHttpRequest[];

  beforeEach(() => {
    const http = createFakeHttpService(async () => ({ status: 201, body: '{}' }));
    sent = http.requests;
    host = installFakeHost(http.handlers);
    setConfigSource(() => ({ apiBaseUrl: BASE, apiToken: 'tok' }));
  });

  afterEach(() => host.uninstall());

  it.each(writes)('%s sends the key it is given, and none without one', async (_name, write) => {
    await write('0b4c1f0e-5a57-4c4e-9d1e-2f3a4b5c6d7e');
    await write();
    expect(sent.map((r) => keyHeader(r.headers))).toEqual(['0b4c1f0e-5a57-4c4e-9d1e-2f3a4b5c6d7e', undefined]);
  });
});

describe('in a plain browser', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each(writes)('%s leaves the key out of fetch, which a service without the header in its CORS rules would block', async (_name, write) => {
    const fetched: Record<string, string>[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (_url: string, init: { headers: Record<string, string> }) => {
        fetched.push(init.headers);
        return new Response('{}', { status: 201 });
      }),
    );
    setConfigSource(() => ({ apiBaseUrl: BASE, apiToken: 'tok' }));
    await write(newWriteKey());
    expect(fetched).toHaveLength(1);
    expect(keyHeader(fetched[0])).toBeUndefined();
    expect(fetched[0]).toMatchObject({ Authorization: 'Bearer tok' });
  });
});
