// @vitest-environment node
import { request } from 'node:https';
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { REFUSAL_MESSAGE, startStandIn, type Fault, type StandIn } from './server';

type Reply = { status: number; statusText: string; headers: Record<string, string | string[] | undefined>; body: unknown };

let standIn: StandIn;
let ca: Buffer;

function call(method: string, path: string, options: { token?: string; body?: unknown; headers?: Record<string, string> } = {}): Promise<Reply> {
  const url = new URL(path, standIn.url);
  const payload = options.body === undefined ? undefined : JSON.stringify(options.body);
  return new Promise((resolve, reject) => {
    const req = request(
      url,
      {
        method,
        ca,
        headers: {
          ...(options.token ? { Authorization: `Bearer ${options.token}` } : {}),
          ...(payload ? { 'Content-Type': 'application/json' } : {}),
          ...options.headers,
        },
      },
      (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (c: Buffer) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          resolve({
            status: res.statusCode ?? 0,
            statusText: res.statusMessage ?? '',
            headers: res.headers,
            body: text === '' ? '' : (JSON.parse(text) as unknown),
          });
        });
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}

beforeAll(async () => {
  standIn = await startStandIn({ port: 0, token: 'secret' });
  if (!standIn.caFile) throw new Error('expected a generated certificate');
  ca = readFileSync(standIn.caFile);
}, 30_000);

afterAll(async () => {
  await standIn?.close();
});

describe('HTTPS stand-in', () => {
  it('answers the connection test over TLS verified against its CA', async () => {
    const reply = await call('GET', '/api/v1/renters?per_page=1', { token: 'secret' });
    expect(reply.status).toBe(200);
    expect(reply.body).toMatchObject({ data: [{ id: 1, name: 'Magasin Festival' }], per_page: 1, total: 1 });
  });

  it.each([
    ['no token', undefined],
    ['another token', 'wrong'],
  ])('refuses %s with 401', async (_label, token) => {
    const reply = await call('GET', '/api/v1/renters?per_page=1', { token });
    expect(reply.status).toBe(401);
    expect(reply.headers['access-control-allow-origin']).toBe('*');
  });

  it('answers a browser preflight with the Authorization header allowed', async () => {
    const reply = await call('OPTIONS', '/api/v1/kiosk/scan', {
      headers: { Origin: 'http://localhost:5173', 'Access-Control-Request-Headers': 'authorization,content-type' },
    });
    expect(reply.status).toBe(204);
    expect(reply.headers['access-control-allow-origin']).toBe('http://localhost:5173');
    expect(String(reply.headers['access-control-allow-headers'])).toMatch(/Authorization/);
    expect(String(reply.headers['access-control-allow-methods'])).toMatch(/PATCH/);
  });

  it('keeps the demo semantics across requests and resets on demand', async () => {
    const created = await call('POST', '/api/v1/kiosk/movements', {
      token: 'secret',
      body: { kind: 'rental', renter_id: 2, lines: [{ item_id: 101, quantity: 2 }], status: 'draft' },
    });
    expect(created.status).toBe(201);
    expect(created.body).toMatchObject({ id: 5002, uuid: 'mov-5002', status: 'draft' });

    const drafts = await call('GET', '/api/v1/movements?status=draft&renter_id=2', { token: 'secret' });
    expect(drafts.body).toMatchObject({ data: [{ uuid: 'mov-5002' }] });

    const repeated = await call('GET', '/api/v1/renters?search=&per_page=10&tag_ids%5B%5D=3&tag_ids%5B%5D=7', { token: 'secret' });
    expect((repeated.body as { data: unknown[] }).data).toHaveLength(3);

    await call('POST', '/__stand-in/reset');
    const after = await call('GET', '/api/v1/movements?status=draft', { token: 'secret' });
    expect(after.body).toMatchObject({ data: [], per_page: 50, from: null });
  });

  it('passes the status texts and error bodies of the demo backend', async () => {
    const missing = await call('POST', '/api/v1/kiosk/movements/mov-404/return-lines', { token: 'secret', body: { lines: [] } });
    expect(missing).toMatchObject({ status: 404, statusText: 'Not Found', body: { message: 'Movement mov-404 not found' } });

    const taken = await call('PATCH', '/api/v1/items/102', { token: 'secret', body: { code: 'ITM-MAG-001' } });
    expect(taken.status).toBe(422);
    expect(taken.body).toEqual({ message: 'The code has already been taken.', errors: { code: ['The code has already been taken.'] } });

    const unknown = await call('GET', '/api/v1/kiosk/renter-tags', { token: 'secret' });
    expect(unknown).toMatchObject({ status: 404, body: { message: 'Unhandled mock route: GET /kiosk/renter-tags' } });
  });

  it('reads an empty body as an empty object and refuses one that is not JSON', async () => {
    const reply = await call('POST', '/api/v1/kiosk/scan', { token: 'secret', headers: { 'Content-Type': 'application/json' }, body: undefined });
    expect(reply.status).toBe(200);
    const bad = await new Promise<number>((resolve, reject) => {
      const req = request(new URL('/api/v1/kiosk/scan', standIn.url), { method: 'POST', ca, headers: { Authorization: 'Bearer secret' } }, (res) => {
        res.resume();
        resolve(res.statusCode ?? 0);
      });
      req.on('error', reject);
      req.end('{not json');
    });
    expect(bad).toBe(400);
  });
});

describe('fault mode', () => {
  const checkout = { kind: 'rental', renter_id: 2, lines: [{ item_id: 102, quantity: 1 }], status: 'ongoing' };
  const write = (key: string) => call('POST', '/api/v1/kiosk/movements', { token: 'secret', body: checkout, headers: { 'Idempotency-Key': key } });
  const applied = () => standIn.faults.ledger.length;

  beforeEach(async () => {
    await call('POST', '/__stand-in/reset');
    await call('DELETE', '/__stand-in/faults');
  });

  it.each<[Fault, 'no reply' | number, number]>([
    [{ kind: 'drop' }, 'no reply', 0],
    [{ kind: 'cut' }, 'no reply', 1],
    [{ kind: 'error' }, 500, 0],
    [{ kind: 'refuse' }, 422, 0],
    [{ kind: 'late', delayMs: 300 }, 201, 1],
  ])('%o: the client gets %s and %i write is applied', async (fault, outcome, writes) => {
    const posted = await call('POST', '/__stand-in/faults', { body: [fault] });
    expect(posted.status).toBe(200);
    const started = Date.now();
    const reply = await write('k-1').catch(() => 'no reply' as const);
    expect(reply === 'no reply' ? reply : reply.status).toBe(outcome);
    if (fault.kind === 'late') expect(Date.now() - started).toBeGreaterThanOrEqual(300);
    if (fault.kind === 'refuse' && reply !== 'no reply') expect(reply.body).toEqual({ message: REFUSAL_MESSAGE });
    expect(applied()).toBe(writes);
    expect(standIn.faults.injected[fault.kind]).toBeGreaterThanOrEqual(1);
    // The fault is used up: the same write now goes through once in all.
    const again = await write('k-1');
    expect(again.status).toBe(201);
    expect(applied()).toBe(1);
  });

  it('plays a burst in order, only on writes, and reports what it injected', async () => {
    await call('POST', '/__stand-in/faults', { body: [{ kind: 'error' }, { kind: 'error' }, { kind: 'error' }] });
    expect((await call('GET', '/api/v1/renters?per_page=1', { token: 'secret' })).status).toBe(200);
    const statuses = [];
    for (const key of ['a', 'b', 'c', 'd']) statuses.push((await write(key)).status);
    expect(statuses).toEqual([500, 500, 500, 201]);
    const state = await call('GET', '/__stand-in/faults');
    expect(state.body).toMatchObject({ queued: [], ledger: [{ key: 'd', method: 'POST', path: '/kiosk/movements', status: 201 }] });
  });

  it('answers a repeated key with the first reply, marked as replayed, without a new ledger entry', async () => {
    const first = await write('k-2');
    const again = await write('k-2');
    expect(again.body).toEqual(first.body);
    expect(again.headers['idempotent-replayed']).toBe('true');
    expect(applied()).toBe(1);
  });

  it('answers nothing during an outage but keeps its data; the outage ends by itself or on demand', async () => {
    await write('k-3');
    const unanswered = async () => {
      await expect(call('GET', '/api/v1/renters?per_page=1', { token: 'secret' })).rejects.toThrow();
      await expect(write('k-4')).rejects.toThrow();
    };
    expect((await call('POST', '/__stand-in/outage', { body: { ms: 400 } })).status).toBe(204);
    await unanswered();
    await new Promise((done) => setTimeout(done, 450));
    expect((await write('k-3')).headers['idempotent-replayed']).toBe('true');
    expect(standIn.faults.ledger.map((entry) => [entry.key, entry.body])).toEqual([['k-3', checkout]]);

    await call('POST', '/__stand-in/outage', { body: { ms: 60_000 } });
    await unanswered();
    expect((await call('DELETE', '/__stand-in/outage')).status).toBe(204);
    expect((await write('k-5')).status).toBe(201);
  });

  it('answers 429 with Retry-After above its rate limit, counts them, and lets requests through again a second later', async () => {
    expect((await call('POST', '/__stand-in/rate-limit', { body: { perSecond: 0 } })).status).toBe(400);
    expect((await call('POST', '/__stand-in/rate-limit', { body: { perSecond: 3 } })).status).toBe(204);
    try {
      const statuses = [];
      for (const key of ['r1', 'r2', 'r3', 'r4', 'r5']) statuses.push(await write(key));
      expect(statuses.map((reply) => reply.status)).toEqual([201, 201, 201, 429, 429]);
      expect(statuses[3].headers['retry-after']).toBe('1');
      expect(applied()).toBe(3);
      expect(standIn.faults).toMatchObject({ rateLimit: 3, limited: 2 });
      expect(standIn.faults.arrivals).toHaveLength(5);
      await new Promise((done) => setTimeout(done, 1000));
      expect((await write('r4')).status).toBe(201);
    } finally {
      expect((await call('DELETE', '/__stand-in/rate-limit')).status).toBe(204);
    }
    expect(standIn.faults.rateLimit).toBeNull();
  });

  it('refuses a fault list it does not understand', async () => {
    const reply = await call('POST', '/__stand-in/faults', { body: [{ kind: 'late' }] });
    expect(reply.status).toBe(400);
    expect(standIn.faults.queued).toEqual([]);
  });
});
