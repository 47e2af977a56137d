// The soak of bench/soak.mjs, short: a robot works the real window through
// every fault of the long run (network faults, two outages, a killed web
// process, a host killed with SIGKILL) and the stand-in counts what it
// applied. Only the outcome is checked here; the figures are the bench's.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { soak } from '../../bench/soak.mjs';

test('a short soak through every fault loses no write, applies none twice and ends answering', { timeout: 900_000 }, async () => {
  const result = await soak({ scans: 120, outageMs: 5_000, log: (line) => console.log(`soak: ${line}`) });
  assert.equal(result.lost, 0, 'writes lost');
  assert.equal(result.twice, 0, 'writes applied twice');
  assert.ok(result.answers, 'a scan lands on the cockpit at the end');
  // The faults did happen, and the work went through them.
  assert.deepEqual(
    { outages: result.events.outages, webKill: result.events.webKill, hostKill: result.events.hostKill },
    { outages: 2, webKill: true, hostKill: true },
  );
  assert.ok(result.events.faults > 0 && result.checkouts > 0 && result.returns > 0);
});
