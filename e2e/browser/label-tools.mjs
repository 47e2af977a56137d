// Bundles the test entry label-tools-entry.tsx into one script that a test
// evaluates in a page of the built application (Chromium or the kiosk
// window), so the tests call the very label code the kiosk ships.
import { build } from 'esbuild';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ENTRY = join(dirname(fileURLToPath(import.meta.url)), 'label-tools-entry.tsx');

let bundled = null;

/** The script's text; built once per test process. */
export function labelToolsScript() {
  bundled ??= build({
    entryPoints: [ENTRY],
    bundle: true,
    write: false,
    format: 'iife',
    platform: 'browser',
    target: 'es2022',
    jsx: 'automatic',
    minify: true,
    logLevel: 'silent',
    define: { 'process.env.NODE_ENV': '"production"' },
  }).then((result) => result.outputFiles[0].text);
  return bundled;
}
