import { AxiosError, type AxiosResponse, type InternalAxiosRequestConfig } from 'axios';
import { beforeEach, describe, expect, it } from 'vitest';
import { AddressRefusedError, describeError, isNetworkError, unwrapEnvelope } from './errors';
import { changeLanguage, initI18n } from '../i18n/i18n';

const config = { headers: {} } as InternalAxiosRequestConfig;

function replyFailure(status: number, data: unknown): AxiosError {
  const response = { status, statusText: '', data, headers: {}, config } as AxiosResponse;
  return new AxiosError(`Request failed with status code ${status}`, 'ERR_BAD_REQUEST', config, undefined, response);
}
const transportFailure = (message: string) => new AxiosError(message, 'ERR_NETWORK', config);

beforeEach(() => {
  initI18n('fr');
  changeLanguage('fr');
});

describe('describeError', () => {
  it.each<[string, unknown, string]>([
    ['the service message of a reply', replyFailure(422, { message: 'The code has already been taken.' }), 'The code has already been taken.'],
    ['the server text for a reply without message', replyFailure(500, '<html>oops</html>'), 'Erreur serveur (500)'],
    ['the server text for an empty message', replyFailure(404, { message: '' }), 'Erreur serveur (404)'],
    ['the server text for a non-text message', replyFailure(400, { message: ['a'] }), 'Erreur serveur (400)'],
    ['the transport text', transportFailure('Network Error'), 'Network Error'],
    ['the fallback for a transport failure without text', transportFailure(''), 'Une erreur est survenue'],
    ['the cause of an address outside the scope', new AddressRefusedError('out-of-scope', 'https://x.example/'), "Adresse refusée — ce kiosk ne peut joindre que les adresses https du service Ledrona ; vérifiez l'URL de l'API."],
    ['the cause of an address that is not a URL', new AddressRefusedError('not-a-url', 'x'), 'Adresse invalide — saisissez une URL complète, par exemple https://app.ledrona.ch/api/v1.'],
    ['an ordinary error message', new Error('No renter selected'), 'No renter selected'],
    ['the fallback for an empty error', new Error(''), 'Une erreur est survenue'],
    ['the fallback for a thrown string', 'boom', 'Une erreur est survenue'],
    ['the fallback for nothing', undefined, 'Une erreur est survenue'],
  ])('gives %s', (_label, error, text) => {
    expect(describeError(error)).toBe(text);
  });

  it('uses the caller fallback and the current language', () => {
    expect(describeError(null, 'Erreur lors du scan')).toBe('Erreur lors du scan');
    changeLanguage('en');
    expect(describeError(replyFailure(503, null))).toBe('Server error (503)');
    expect(describeError({})).toBe('An error occurred');
    expect(describeError(new AddressRefusedError('not-a-url', 'x'))).toBe('Invalid address — enter a full URL, for example https://app.ledrona.ch/api/v1.');
  });
});

describe('isNetworkError', () => {
  it.each<[string, unknown, boolean]>([
    ['a transport failure', transportFailure('timeout of 15000ms exceeded'), true],
    ['a reply failure', replyFailure(502, {}), false],
    ['an address the host refused', new AddressRefusedError('out-of-scope', 'https://x.example/'), false],
    ['an ordinary error', new Error('Network Error'), false],
    ['a string', 'Network Error', false],
  ])('%s → %s', (_label, error, result) => {
    expect(isNetworkError(error)).toBe(result);
  });
});

describe('unwrapEnvelope', () => {
  const inner = { found: true, item: null };
  it.each<[string, unknown, unknown]>([
    ['a body holding the key', inner, inner],
    ['a body wrapping it in data', { data: inner }, inner],
    ['a body holding the key beside data', { found: false, data: inner }, { found: false, data: inner }],
    ['a body without it', { data: { other: 1 } }, { data: { other: 1 } }],
    ['a text body', 'oops', 'oops'],
    ['null', null, null],
    ['an array in data', { data: [inner] }, { data: [inner] }],
  ])('returns %s', (_label, body, result) => {
    expect(unwrapEnvelope(body, 'found')).toEqual(result);
  });
});
