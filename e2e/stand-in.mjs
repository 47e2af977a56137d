// What both end-to-end suites share: free loopback ports and the HTTPS
// stand-in of the service.
import { spawn } from 'node:child_process';
import { connect, createServer } from 'node:net';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export function freePort() {
  return new Promise((done, failed) => {
    const server = createServer();
    server.once('error', failed);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

function canConnect(port) {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      done(true);
    });
    socket.once('error', () => done(false));
  });
}

/**
 * Runs the HTTPS stand-in of the service until `stop()`; resolves once it
 * accepts connections. `tlsDir` keeps its test CA there (the kiosk of a test
 * build trusts the one in its build tree); by default it makes a fresh one.
 * `fixture` names a data set of tools/stand-in/fixtures/ to start with.
 */
export async function startStandIn({ token, tlsDir, fixture, port: wanted } = {}) {
  // A given port lets a test stop the service and bring it back at the same address.
  const port = wanted ?? (await freePort());
  const args = ['tsx', 'tools/stand-in/server.ts', '--port', String(port)];
  if (token) args.push('--token', token);
  if (tlsDir) args.push('--tls-dir', tlsDir);
  if (fixture) args.push('--fixture', fixture);
  const child = spawn('npx', args, { cwd: REPO, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const deadline = Date.now() + 30_000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`stand-in exited: ${output}`);
    if (await canConnect(port)) break;
    if (Date.now() > deadline) throw new Error(`stand-in did not start: ${output}`);
    await new Promise((ok) => setTimeout(ok, 200));
  }
  return {
    port,
    url: `https://127.0.0.1:${port}`,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return; // already ended
      const exited = new Promise((ok) => child.once('exit', ok));
      // npx starts tsx, which starts node: end the whole process group.
      process.kill(-child.pid, 'SIGTERM');
      await exited;
    },
  };
}
