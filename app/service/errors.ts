import type { AxiosError } from 'axios';
import { t } from '../i18n/i18n';
import { isRecord } from '../lib/is-record';

/**
 * A failure of the API client's request, with or without a reply. The same
 * test as axios's own, without loading axios for it.
 */
export function isRequestFailure(error: unknown): error is AxiosError {
  return typeof error === 'object' && error !== null && (error as { isAxiosError?: unknown }).isAxiosError === true;
}

/** A request failure without a reply: refused, unreachable, timed out, cancelled. */
export function isNetworkError(error: unknown): boolean {
  return isRequestFailure(error) && error.response === undefined;
}

/** Why the host's HTTP service would not send a request at all. */
export type AddressRefusal = 'out-of-scope' | 'not-a-url';

/**
 * The address was refused before anything was sent: it is not a URL, or not
 * one of the service addresses this kiosk may reach. Not a transport failure:
 * the network is fine and a retry or the offline queue cannot help.
 */
export class AddressRefusedError extends Error {
  constructor(
    readonly reason: AddressRefusal,
    readonly url: string,
  ) {
    super(reason === 'out-of-scope' ? `address outside the service's allowed domains: ${url}` : `not a URL: ${url}`);
    this.name = 'AddressRefusedError';
  }
}

const REFUSAL_TEXT_KEYS: Record<AddressRefusal, string> = {
  'out-of-scope': 'errors.addressOutOfScope',
  'not-a-url': 'errors.addressNotUrl',
};

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The text shown to a person for a failed operation. */
export function describeError(error: unknown, fallback?: string): string {
  if (error instanceof AddressRefusedError) return t(REFUSAL_TEXT_KEYS[error.reason]);
  if (isRequestFailure(error)) {
    const response = error.response;
    if (response) {
      const body: unknown = response.data;
      const message = typeof body === 'object' && body !== null && 'message' in body ? nonEmptyText(body.message) : undefined;
      if (message) return message;
      return t('errors.serverError', { status: response.status });
    }
    const own = nonEmptyText(error.message);
    if (own) return own;
  } else if (error instanceof Error) {
    const own = nonEmptyText(error.message);
    if (own) return own;
  }
  return fallback ?? t('errors.defaultError');
}

function hasMember(value: unknown, key: string): value is Record<string, unknown> {
  return isRecord(value) && key in value;
}

/**
 * The service answers either with the value itself or wrapped in `data`:
 * returns whichever object holds `key`, else the body unchanged.
 */
export function unwrapEnvelope<T = unknown>(body: unknown, key: string): T {
  if (hasMember(body, key)) return body as T;
  if (hasMember(body, 'data') && hasMember(body.data, key)) return body.data as T;
  return body as T;
}

/**
 * A successful reply whose body is not what the operation reads (an HTML
 * page, another API behind the URL). Not a transport failure: nothing is
 * queued offline for it.
 */
export function unexpectedReply(): Error {
  return new Error(t('errors.unexpectedReply'));
}

/** The `data` record of a reply; a reply without one fails. */
export function replyRecord<T>(body: unknown): T {
  if (isRecord(body) && isRecord(body.data)) return body.data as T;
  throw unexpectedReply();
}

/**
 * The records of a list reply, at most `limit` (what the kiosk asked for):
 * a service that sends more is not trusted to fill the page with them.
 * Anything but a list counts as none.
 */
export function recordsOf<T>(list: unknown, limit: number): T[] {
  if (!Array.isArray(list)) return [];
  const records: T[] = [];
  for (const entry of list) {
    if (records.length === limit) break;
    if (isRecord(entry)) records.push(entry as T);
  }
  return records;
}

/** The records of a list reply's `data`, at most `limit`. */
export function replyList<T>(body: unknown, limit: number): T[] {
  return recordsOf<T>(isRecord(body) ? body.data : undefined, limit);
}
