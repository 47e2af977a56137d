// Ten kiosks, each the kiosk's own offline queue and replay pacing on a SQLite
// file of its own, come back at once to a service limited to 20 requests a
// second: every queued write reaches it once, none twice. Speed is the
// benchmark's business (bench/fleet-replay.mjs).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { runFleet, startFleetService } from '../../bench/fleet-replay.mjs';

let service;

before(async () => {
  service = await startFleetService();
});

after(async () => {
  await service?.stop();
});

test('ten kiosks back from one outage deliver every queued write exactly once', async () => {
  const run = await runFleet({ standIn: service, kiosks: 10, writes: 20, rate: 20, spread: true, limitMs: 300_000 });
  assert.equal(run.lost, 0, 'writes lost');
  assert.equal(run.doubled, 0, 'writes applied twice');
});
