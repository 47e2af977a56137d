// The Debian package under test and the tools that look into it. Nothing here
// installs the package: it is read with dpkg-deb and unpacked into a
// temporary root.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { repoRoot } from '../window/harness.mjs';

export const appVersion = JSON.parse(readFileSync(join(repoRoot, 'package.json'), 'utf8')).version;

// Runs a program to its end; a missing program is an error naming its
// Debian package.
export function run(command, args, { debianPackage = command, env } = {}) {
  const child = spawnSync(command, args, {
    encoding: 'utf8',
    maxBuffer: 64 * 1024 * 1024,
    timeout: 300_000,
    env: env ?? process.env,
  });
  if (child.error) throw new Error(`cannot run ${command} (Debian package ${debianPackage}): ${child.error.message}`);
  return { status: child.status, stdout: child.stdout, stderr: child.stderr, output: child.stdout + child.stderr };
}

export function architecture() {
  return run('dpkg', ['--print-architecture']).stdout.trim();
}

// The package of this version, as CPack names it.
export function debFile() {
  const dir = resolve(repoRoot, process.env.LEDRONA_PACKAGE_DIR ?? 'build-package');
  const file = join(dir, `ledrona-kiosk_${appVersion}_${architecture()}.deb`);
  if (!existsSync(file)) throw new Error(`${file} is missing: run cmake --build ${dir} --target package`);
  return file;
}

// The package's files under a temporary root, removed by remove().
export function unpack(deb = debFile()) {
  const root = mkdtempSync(join(tmpdir(), 'ledrona-deb-'));
  const { status, output } = run('dpkg-deb', ['-x', deb, root], { debianPackage: 'dpkg' });
  if (status !== 0) throw new Error(`dpkg-deb -x failed: ${output}`);
  return { root, path: (file) => join(root, file), remove: () => rmSync(root, { recursive: true, force: true }) };
}
