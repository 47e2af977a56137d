// Renter badges in Chromium against the HTTPS stand-in: a badge typed into
// the renter field, two tools and a quantity typed over, one movement for
// that renter. (Printing a team's badges needs the host: e2e/window.)
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { kioskOnStandIn, scanBurst, standInMovements, useStandInEnvironment } from './harness.mjs';

// Keys of a burst this far apart: a scanner's pace, well inside its gap.
const KEY_GAP_MS = 4;

const shared = useStandInEnvironment();

const toast = (page, text) => page.getByRole('status').filter({ hasText: text });

describe('renter badges in Chromium', () => {
  it('badge typed into the renter field, two tools, a quantity typed over, confirm: one movement for that renter', async () => {
    // Keys sent one by one from the test may stall on a busy machine: a wide scanner gap.
    const { page, problems } = await kioskOnStandIn(shared, { fixture: 'team-badges', settings: { scannerTimeout: 500 } });
    await page.getByRole('tablist').waitFor();
    const field = page.getByRole('textbox', { name: /bénévole|volunteer/i });
    assert.equal(await field.evaluate((el) => el === document.activeElement), true);
    // Bruno is not among the recent renters: the service finds him by his uuid.
    await page.keyboard.type('LDR:1:c:renter-11', { delay: 2 });
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Changer' }).waitFor();
    await page.getByText('Bruno Montage', { exact: true }).first().waitFor();

    await scanBurst(page, 'ITM-TLK-002', KEY_GAP_MS);
    await toast(page, 'Talkie festival ajouté au panier').waitFor();
    await scanBurst(page, 'ITM-MAG-001', KEY_GAP_MS);
    await page.getByRole('heading', { name: 'Panier (2)' }).waitFor();
    const talkies = page.getByRole('textbox', { name: 'Quantity for Talkie festival' });
    // A second press on the focused field, as a person taps again, still selects the value.
    await talkies.click();
    await talkies.click();
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    assert.equal(await talkies.inputValue(), '2');

    await page.getByRole('button', { name: "✓ VALIDER L'EMPRUNT" }).click();
    await page.getByText('Emprunt validé !').waitFor();
    const made = (await standInMovements(shared.standIn)).filter((m) => m.renter?.name === 'Bruno Montage');
    assert.deepEqual(
      made.map((m) => [m.kind, m.renter?.name, m.lines.map((l) => [l.name, l.quantity])]),
      [['rental', 'Bruno Montage', [['Talkie festival', 2], ['Caisse magasin', 1]]]],
    );
    assert.deepEqual(problems, []);
  });
});
