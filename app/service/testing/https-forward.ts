import { request as httpsRequest } from 'node:https';
import type { FakeHttpReply, FakeHttpRequest } from './fake-host';

/** The host's HTTP service for Node: real TLS to a local server, trusting `ca`. */
export function forwardOverHttps(ca: Buffer, timeoutMs = 10_000) {
  return (req: FakeHttpRequest) =>
    new Promise<FakeHttpReply>((resolve, reject) => {
      const outgoing = httpsRequest(req.url, { method: req.method, headers: req.headers, ca, timeout: timeoutMs }, (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (chunk: Buffer) => chunks.push(chunk));
        res.on('end', () =>
          resolve({
            status: res.statusCode ?? 0,
            statusText: res.statusMessage ?? '',
            headers: Object.entries(res.headers).map(([name, value]) => [name, String(value)]),
            body: Buffer.concat(chunks).toString('utf8'),
          }),
        );
        res.on('error', reject);
      });
      outgoing.on('timeout', () => outgoing.destroy(new Error('timed out')));
      outgoing.on('error', reject);
      outgoing.end(req.body ?? undefined);
    });
}
