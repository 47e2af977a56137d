// The test entry label-tools-entry.tsx as one script that a test evaluates in
// a page of the built application, so the tests call the very label code the
// kiosk ships.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageBundle } from '../page-bundle.mjs';

const ENTRY = join(dirname(fileURLToPath(import.meta.url)), 'label-tools-entry.tsx');

/** The script's text; built once per test process. */
export function labelToolsScript() {
  return pageBundle(ENTRY);
}
