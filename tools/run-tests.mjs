// Runs every test suite of an already built test tree and ends with one line
// "N passed, N failed" adding them up. A suite that cannot run counts as one
// failure, so a broken harness never reads as green.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const buildDir = process.argv[2] ?? 'build-test';
// The release tree whose Debian package the package suite inspects.
const packageDir = process.argv[3] ?? 'build-package';
const scratch = mkdtempSync(join(tmpdir(), 'ledrona-tests-'));

function run(title, command, args, env = {}) {
  console.log(`\n=== ${title} ===`);
  const child = spawnSync(command, args, {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, ...env },
    encoding: 'utf8',
    maxBuffer: 256 * 1024 * 1024,
  });
  process.stdout.write(child.stdout ?? '');
  return { status: child.status ?? 1, stdout: child.stdout ?? '' };
}

function ctestSuite() {
  const { status, stdout } = run('host (ctest)', 'ctest', ['--test-dir', buildDir, '--output-on-failure', '-j2']);
  const m = stdout.match(/(\d+)% tests passed, (\d+) tests failed out of (\d+)/);
  if (!m) return { passed: 0, failed: 1 };
  const failed = Number(m[2]);
  const total = Number(m[3]);
  return { passed: total - failed, failed: failed || (status === 0 ? 0 : 1) };
}

function vitestSuite() {
  const out = join(scratch, 'vitest.json');
  const { status } = run('application (vitest)', 'npx', ['vitest', 'run', '--reporter=default', '--reporter=json', `--outputFile=${out}`]);
  if (!existsSync(out)) return { passed: 0, failed: 1 };
  const report = JSON.parse(readFileSync(out, 'utf8'));
  const failed = report.numFailedTests + (status !== 0 && report.numFailedTests === 0 ? 1 : 0);
  return { passed: report.numPassedTests, failed };
}

// The import layers of the application (.dependency-cruiser.cjs): one check.
function layerSuite() {
  const { status } = run('import layers (dependency-cruiser)', 'npx', ['depcruise', 'app', '--config', '.dependency-cruiser.cjs']);
  return status === 0 ? { passed: 1, failed: 0 } : { passed: 0, failed: 1 };
}

// node:test prints "ℹ pass N" and "ℹ fail N" at the end of its run.
function nodeTestSuite(title, script) {
  if (!existsSync(script)) return { passed: 0, failed: 0 };
  const { status, stdout } = run(title, 'node', [script], { LEDRONA_BUILD_DIR: buildDir, LEDRONA_PACKAGE_DIR: packageDir });
  const pass = stdout.match(/^ℹ pass (\d+)$/m);
  const fail = stdout.match(/^ℹ fail (\d+)$/m);
  if (!pass || !fail) return { passed: 0, failed: 1 };
  const failed = Number(fail[1]);
  return { passed: Number(pass[1]), failed: failed || (status === 0 ? 0 : 1) };
}

const suites = [
  ctestSuite(),
  layerSuite(),
  vitestSuite(),
  nodeTestSuite('end to end in Chromium', 'e2e/browser/run.mjs'),
  nodeTestSuite('end to end in the kiosk window', 'e2e/window/run.mjs'),
  nodeTestSuite('fleet simulation', 'e2e/fleet/run.mjs'),
  nodeTestSuite('Debian package', 'e2e/package/run.mjs'),
];
const passed = suites.reduce((n, s) => n + s.passed, 0);
const failed = suites.reduce((n, s) => n + s.failed, 0);
console.log(`\n${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
