// The package as dpkg, lintian and the desktop validators see it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { buildDir } from '../window/harness.mjs';
import { appVersion, architecture, debFile, run, unpack } from './deb.mjs';

const appId = 'com.varbelon.ledrona-kiosk';
let deb;
let unpacked;

before(() => {
  deb = debFile();
  unpacked = unpack(deb);
});
after(() => unpacked?.remove());

function controlFields() {
  const { status, stdout, stderr } = run('dpkg-deb', ['--info', deb], { debianPackage: 'dpkg' });
  assert.equal(status, 0, stderr);
  return Object.fromEntries([...stdout.matchAll(/^ ([A-Za-z-]+): (.*)$/gm)].map(([, name, value]) => [name, value]));
}

// "libfoo1 (>= 2.0), libbar | libbaz" → ["libfoo1", "libbar", "libbaz"]
function packageNames(relation = '') {
  return relation.split(/[,|]/).map((part) => part.trim().split(/[ (]/)[0]).filter(Boolean);
}

test('the control fields carry the version of package.json, the linked libraries and cups-client', () => {
  const fields = controlFields();
  assert.equal(fields.Package, 'ledrona-kiosk');
  assert.equal(fields.Version, appVersion);
  assert.equal(fields.Architecture, architecture());
  const depends = packageNames(fields.Depends);
  for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libsoup-3.0-0', 'libsqlite3-0', 'libkeyutils1', 'libc6']) {
    assert.ok(depends.includes(library), `Depends lacks ${library}: ${fields.Depends}`);
  }
  assert.deepEqual(packageNames(fields.Recommends), ['cups-client']);
});

test('the package holds the kiosk, its desktop files and the session recipe, owned by root', () => {
  const { status, stdout, stderr } = run('dpkg-deb', ['--contents', deb], { debianPackage: 'dpkg' });
  assert.equal(status, 0, stderr);
  const entries = new Map(
    stdout
      .trim()
      .split('\n')
      .map((line) => line.split(/\s+/))
      .map(([mode, owner, , , , path]) => [path.replace(/^\./, ''), { mode, owner }]),
  );
  const expected = [
    ['/usr/bin/ledrona-kiosk', '-rwxr-xr-x'],
    [`/usr/share/applications/${appId}.desktop`, '-rw-r--r--'],
    [`/usr/share/metainfo/${appId}.metainfo.xml`, '-rw-r--r--'],
    [`/usr/share/icons/hicolor/128x128/apps/${appId}.png`, '-rw-r--r--'],
    [`/usr/share/icons/hicolor/256x256/apps/${appId}.png`, '-rw-r--r--'],
    [`/usr/share/icons/hicolor/512x512/apps/${appId}.png`, '-rw-r--r--'],
    ['/usr/share/ledrona-kiosk/README.md', '-rw-r--r--'],
    ['/usr/share/ledrona-kiosk/kiosk-session', '-rwxr-xr-x'],
    ['/usr/share/ledrona-kiosk/ledrona-kiosk-session.service', '-rw-r--r--'],
    ['/usr/share/doc/ledrona-kiosk/copyright', '-rw-r--r--'],
    ['/usr/share/doc/ledrona-kiosk/changelog.gz', '-rw-r--r--'],
    ['/usr/share/man/man1/ledrona-kiosk.1.gz', '-rw-r--r--'],
  ];
  for (const [path, mode] of expected) {
    assert.deepEqual(entries.get(path), { mode, owner: 'root/root' }, path);
  }
});

test('each icon is as large as the folder it lies in says', () => {
  for (const size of [128, 256, 512]) {
    const png = readFileSync(unpacked.path(`usr/share/icons/hicolor/${size}x${size}/apps/${appId}.png`));
    // The IHDR chunk: width and height right after the signature and header.
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size]);
  }
});

// A test build allows automation ("--automation") and trusts the test CA;
// the packaged executable must hold neither, and no symbols.
test('the packaged kiosk is a stripped release build, unlike the test build', () => {
  const testMarks = ['--automation', '/test-ca/ca.pem'];
  const packaged = unpacked.path('usr/bin/ledrona-kiosk');
  const testBuild = join(buildDir(), 'ledrona-kiosk');
  for (const [binary, isTestBuild] of [[packaged, false], [testBuild, true]]) {
    const bytes = readFileSync(binary);
    for (const mark of testMarks) assert.equal(bytes.includes(mark), isTestBuild, `${mark} in ${binary}`);
  }
  const { stdout } = run('readelf', ['--section-headers', '--wide', packaged], { debianPackage: 'binutils' });
  assert.match(stdout, /\.text/);
  assert.doesNotMatch(stdout, /\.symtab|\.debug_/);
});

test('lintian finds no error in the package', () => {
  const { status, output } = run('lintian', ['--fail-on', 'error', '--tag-display-limit', '0', deb]);
  assert.equal(status, 0, output);
});

test('the installed desktop entry and metainfo pass their validators', () => {
  const desktop = run('desktop-file-validate', [unpacked.path(`usr/share/applications/${appId}.desktop`)], {
    debianPackage: 'desktop-file-utils',
  });
  assert.equal(desktop.status, 0, desktop.output);
  assert.equal(desktop.output.trim(), '');
  const metainfo = run('appstreamcli', ['validate', '--no-net', unpacked.path(`usr/share/metainfo/${appId}.metainfo.xml`)], {
    debianPackage: 'appstream',
  });
  assert.equal(metainfo.status, 0, metainfo.output);
});
