// Bundles a test-only entry of the kiosk's own modules into one script that a
// test or a benchmark evaluates in a page of the built application (Chromium
// or the kiosk window), so it calls the very code the kiosk ships.
import { build } from 'esbuild';

const bundles = new Map();

/** The script's text; each entry is built once per process. */
export function pageBundle(entry) {
  if (!bundles.has(entry)) {
    bundles.set(
      entry,
      build({
        entryPoints: [entry],
        bundle: true,
        write: false,
        format: 'iife',
        platform: 'browser',
        target: 'es2022',
        jsx: 'automatic',
        minify: true,
        logLevel: 'silent',
        define: { 'process.env.NODE_ENV': '"production"' },
      }).then((result) => result.outputFiles[0].text),
    );
  }
  return bundles.get(entry);
}
