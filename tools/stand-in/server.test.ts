// @vitest-environment node
import { request } from 'node:https';
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startStandIn, type StandIn } from './server';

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
