// When the kiosk last heard from the service, for the status page and the
// metrics file: the last reply that succeeded, and the last probe.

export type ServiceContact = { lastSuccessAt: number | null; lastProbeAt: number | null; lastProbeReached: boolean | null };

const contact: ServiceContact = { lastSuccessAt: null, lastProbeAt: null, lastProbeReached: null };

export function noteSuccess(at = Date.now()): void {
  contact.lastSuccessAt = at;
}

export function noteProbe(reached: boolean, at = Date.now()): void {
  contact.lastProbeAt = at;
  contact.lastProbeReached = reached;
}

export function serviceContact(): ServiceContact {
  return { ...contact };
}
