// What both end-to-end suites share: free loopback ports and the HTTPS
// stand-in of the service.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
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

/** Resolves to the port the stand-in names once it listens; rejects if it ends or stalls. */
function listeningPort(child) {
  return new Promise((done, failed) => {
    let output = '';
    const settle = (outcome, value) => {
      clearTimeout(timer);
      child.off('exit', ended);
      outcome(value);
    };
    const ended = () => settle(failed, new Error(`stand-in exited: ${output}`));
    const timer = setTimeout(() => settle(failed, new Error(`stand-in did not start: ${output}`)), 30_000);
    child.once('exit', ended);
    child.stderr.on('data', (d) => (output += d));
    child.stdout.on('data', (d) => {
      output += d;
      const listening = /listening on https:\/\/127\.0\.0\.1:(\d+)\//.exec(output);
      if (listening) settle(done, Number(listening[1]));
    });
  });
}

/**
 * Runs the HTTPS stand-in of the service until `stop()`; resolves once it
 * listens. `tlsDir` keeps its test CA there (the kiosk of a test build trusts
 * the one in its build tree); by default it makes a fresh one. `fixture` names
 * a data set of tools/stand-in/fixtures/ to start with.
 */
export async function startStandIn({ token, tlsDir, fixture, port: wanted } = {}) {
  // A given port lets a test stop the service and bring it back at the same
  // address. Otherwise the stand-in binds a port of its own and names it: a
  // port probed free here could be taken by another server before it binds.
  const args = ['tsx', 'tools/stand-in/server.ts', '--port', String(wanted ?? 0)];
  if (token) args.push('--token', token);
  if (tlsDir) args.push('--tls-dir', tlsDir);
  if (fixture) args.push('--fixture', fixture);
  const child = spawn('npx', args, { cwd: REPO, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  const port = await listeningPort(child);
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
