import { KeyboardWedgeAdapter } from './keyboard-wedge-adapter';

let adapter: KeyboardWedgeAdapter;
let scans: string[];

function press(key: string, target: EventTarget = document.body): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

/** Types each key `gapMs` after the previous one; returns the events. */
function typeKeys(keys: string[], gapMs: number, target?: EventTarget): KeyboardEvent[] {
  return keys.map((key) => {
    vi.advanceTimersByTime(gapMs);
    return press(key, target);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
  scans = [];
  adapter = new KeyboardWedgeAdapter({ timeoutMs: 100, enabled: true });
  adapter.onScan((code) => scans.push(code));
  adapter.start();
});

afterEach(() => {
  adapter.stop();
  document.body.innerHTML = '';
  vi.useRealTimers();
});

describe('KeyboardWedgeAdapter timing', () => {
  it.each([
    { name: 'a burst 10 ms apart, Enter 10 ms later', keys: ['I', 'T', 'M', '-', '1', 'Enter'], gaps: [10, 10, 10, 10, 10, 10], expected: ['ITM-1'] },
    { name: 'keys 150 ms apart keep only the last one', keys: ['A', 'B', 'C', 'Enter'], gaps: [150, 150, 150, 10], expected: ['C'] },
    { name: 'an Enter slower than the timeout finds nothing', keys: ['A', 'B', 'Enter'], gaps: [10, 10, 120], expected: [] },
    { name: 'an Enter exactly at the timeout still delivers', keys: ['A', 'B', 'Enter'], gaps: [10, 10, 100], expected: ['AB'] },
    { name: 'Shift between characters does not break the code', keys: ['a', 'Shift', 'B', 'Shift', 'C', 'Enter'], gaps: [10, 5, 5, 5, 5, 10], expected: ['aBC'] },
    // Shift at +90 ms does not restart the gap, so "B" at +140 ms opens a new code.
    { name: 'a modifier does not reset the gap timer', keys: ['A', 'Shift', 'B', 'Enter'], gaps: [10, 90, 50, 10], expected: ['B'] },
    { name: 'Tab and arrows are ignored inside a burst', keys: ['A', 'Tab', 'ArrowDown', 'B', 'Enter'], gaps: [10, 5, 5, 5, 5], expected: ['AB'] },
    { name: 'codes are delivered as typed, blanks included', keys: [' ', 'x', ' ', 'Enter'], gaps: [10, 10, 10, 10], expected: [' x '] },
    { name: 'two bursts deliver two codes', keys: ['A', 'Enter', 'B', 'Enter'], gaps: [10, 10, 500, 10], expected: ['A', 'B'] },
  ])('$name', ({ keys, gaps, expected }) => {
    keys.forEach((key, i) => {
      vi.advanceTimersByTime(gaps[i]);
      press(key);
    });
    expect(scans).toEqual(expected);
  });
});

describe('KeyboardWedgeAdapter consumption', () => {
  it('lets the first character through and consumes the following fast ones', () => {
    vi.advanceTimersByTime(1000);
    const events = typeKeys(['A', 'B', 'C'], 10);
    expect(events.map((e) => e.defaultPrevented)).toEqual([false, true, true]);
  });

  it('does not consume characters typed 50 ms or more apart', () => {
    const events = typeKeys(['A', 'B', 'C'], 60);
    expect(events.map((e) => e.defaultPrevented)).toEqual([false, false, false]);
  });

  it('consumes the Enter that ends a code, so page handlers never see it', () => {
    const pageSaw: string[] = [];
    const pageHandler = (e: KeyboardEvent) => pageSaw.push(e.key);
    document.addEventListener('keydown', pageHandler);
    typeKeys(['A', 'B'], 10);
    const [enter] = typeKeys(['Enter'], 10);
    document.removeEventListener('keydown', pageHandler);
    expect(enter.defaultPrevented).toBe(true);
    expect(pageSaw).toEqual(['A']);
    expect(scans).toEqual(['AB']);
  });

  it('leaves shortcuts with Ctrl, Alt or Meta to the page, even in the middle of a burst', () => {
    typeKeys(['A', 'B'], 10);
    const shortcuts = ['ctrlKey', 'altKey', 'metaKey'].map((modifier) => {
      vi.advanceTimersByTime(5);
      const event = new KeyboardEvent('keydown', { key: 'K', [modifier]: true, bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    });
    typeKeys(['Enter'], 10);
    expect(shortcuts).toEqual([false, false, false]);
    expect(scans).toEqual(['AB']);
  });

  it('leaves an Enter with an empty buffer to the page', () => {
    const [enter] = typeKeys(['Enter'], 10);
    expect(enter.defaultPrevented).toBe(false);
    expect(scans).toEqual([]);
  });
});

describe('KeyboardWedgeAdapter and text fields', () => {
  it.each(['text', 'search', 'password', 'number'])('never takes keys typed into an input of type %s', (type) => {
    const input = document.createElement('input');
    input.type = type;
    document.body.append(input);
    const events = typeKeys(['1', '2', '3', 'Enter'], 5, input);
    expect(events.some((e) => e.defaultPrevented)).toBe(false);
    expect(scans).toEqual([]);
  });

  it('never takes keys typed into a text area or an editable element', () => {
    const area = document.createElement('textarea');
    const editable = document.createElement('div');
    editable.contentEditable = 'true';
    // jsdom does not derive isContentEditable from the attribute.
    Object.defineProperty(editable, 'isContentEditable', { value: true });
    document.body.append(area, editable);
    typeKeys(['A', 'B', 'Enter'], 5, area);
    typeKeys(['C', 'D', 'Enter'], 5, editable);
    expect(scans).toEqual([]);
  });

  it('drops the part of a burst typed before a key lands in a text field', () => {
    const input = document.createElement('input');
    document.body.append(input);
    typeKeys(['A', 'B'], 5);
    typeKeys(['x'], 5, input);
    typeKeys(['C', 'Enter'], 5);
    expect(scans).toEqual(['C']);
  });

  it('still scans while a checkbox or a button has the focus', () => {
    const checkbox = document.createElement('input');
    checkbox.type = 'checkbox';
    const button = document.createElement('button');
    document.body.append(checkbox, button);
    typeKeys(['A', 'B', 'Enter'], 5, checkbox);
    typeKeys(['C'], 500, button);
    typeKeys(['D', 'Enter'], 5, button);
    expect(scans).toEqual(['AB', 'CD']);
  });
});

describe('KeyboardWedgeAdapter lifecycle', () => {
  it('discards a partly typed code on stop()', () => {
    typeKeys(['A', 'B'], 5);
    adapter.stop();
    adapter.start();
    typeKeys(['C', 'Enter'], 5);
    expect(scans).toEqual(['C']);
  });

  it('hears nothing while stopped, and registers once when started twice', () => {
    adapter.stop();
    typeKeys(['A', 'Enter'], 5);
    adapter.start();
    adapter.start();
    typeKeys(['B'], 500);
    typeKeys(['Enter'], 5);
    expect(scans).toEqual(['B']);
  });

  it('ignores every key while disabled', () => {
    adapter.configure({ enabled: false });
    const events = typeKeys(['A', 'B', 'Enter'], 5);
    expect(events.some((e) => e.defaultPrevented)).toBe(false);
    expect(scans).toEqual([]);
    expect(adapter.getConfig()).toEqual({ timeoutMs: 100, enabled: false });
  });

  it('applies a new timeout and returns configuration copies', () => {
    adapter.configure({ timeoutMs: 300 });
    const copy = adapter.getConfig();
    copy.timeoutMs = 1;
    typeKeys(['A', 'B', 'Enter'], 200);
    expect(scans).toEqual(['AB']);
    expect(adapter.getConfig().timeoutMs).toBe(300);
  });

  it('sends codes to the latest handler only', () => {
    const later: string[] = [];
    adapter.onScan((code) => later.push(code));
    typeKeys(['Z', 'Enter'], 5);
    expect(scans).toEqual([]);
    expect(later).toEqual(['Z']);
  });
});
