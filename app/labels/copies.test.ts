import { describe, expect, it } from 'vitest';
import { copiesFromInput } from './copies';

describe('copiesFromInput', () => {
  it.each([
    ['1', 1],
    ['3', 3],
    ['50', 50],
    ['80', 50],
    ['0', 1],
    ['', 1],
    ['  ', 1],
    ['abc', 1],
    ['-4', 1],
    ['2.9', 2],
    ['0.5', 1],
    ['49.99', 49],
    ['1e1', 10],
    ['Infinity', 1],
  ])('reads %j as %d copies', (text, copies) => {
    expect(copiesFromInput(text)).toBe(copies);
  });
});
