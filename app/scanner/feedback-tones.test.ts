interface ToneRecord {
  type: OscillatorType;
  frequency: number;
  startedAt: number;
  stopAt: number;
  gainSteps: Array<[string, number, number]>;
}

let tones: ToneRecord[];
let contextsCreated: number;

class FakeAudioContext {
  currentTime = 0;
  destination = {};
  constructor() {
    contextsCreated += 1;
  }
  createOscillator() {
    const record: ToneRecord = { type: 'sine', frequency: 0, startedAt: -1, stopAt: -1, gainSteps: [] };
    tones.push(record);
    return {
      set type(value: OscillatorType) {
        record.type = value;
      },
      frequency: {
        set value(v: number) {
          record.frequency = v;
        },
      },
      connect: () => undefined,
      start: (at: number) => {
        record.startedAt = at;
      },
      stop: (at: number) => {
        record.stopAt = at;
      },
    };
  }
  createGain() {
    const record = () => tones[tones.length - 1];
    return {
      gain: {
        setValueAtTime: (v: number, t: number) => record().gainSteps.push(['set', v, t]),
        exponentialRampToValueAtTime: (v: number, t: number) => record().gainSteps.push(['exp', v, t]),
      },
      connect: () => undefined,
    };
  }
}

async function loadTones() {
  vi.resetModules();
  return import('./feedback-tones');
}

beforeEach(() => {
  tones = [];
  contextsCreated = 0;
  vi.stubGlobal('AudioContext', FakeAudioContext);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('feedback tones', () => {
  it.each([
    { name: 'success', play: 'playSuccessTone', expected: { type: 'sine', frequency: 880, stopAt: 0.15 } },
    { name: 'error', play: 'playErrorTone', expected: { type: 'square', frequency: 220, stopAt: 0.3 } },
  ] as const)('plays the $name tone with a 0.3 → 0.01 exponential fade', async ({ play, expected }) => {
    const module = await loadTones();
    module[play]();
    expect(tones).toEqual([
      {
        ...expected,
        startedAt: 0,
        gainSteps: [
          ['set', 0.3, 0],
          ['exp', 0.01, expected.stopAt],
        ],
      },
    ]);
  });

  it('plays the added chime as 660 Hz then, 100 ms later, 880 Hz', async () => {
    vi.useFakeTimers();
    const { playAddedChime } = await loadTones();
    playAddedChime();
    expect(tones.map((t) => [t.frequency, t.stopAt])).toEqual([[660, 0.08]]);
    vi.advanceTimersByTime(99);
    expect(tones).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(tones.map((t) => [t.type, t.frequency, t.stopAt])).toEqual([
      ['sine', 660, 0.08],
      ['sine', 880, 0.08],
    ]);
  });

  it('creates one audio context on first use and reuses it', async () => {
    const { playSuccessTone, playErrorTone } = await loadTones();
    expect(contextsCreated).toBe(0);
    playSuccessTone();
    playErrorTone();
    expect(contextsCreated).toBe(1);
  });

  it('stays silent when there is no audio', async () => {
    vi.stubGlobal(
      'AudioContext',
      class {
        constructor() {
          throw new Error('no audio device');
        }
      },
    );
    const { playTone } = await loadTones();
    expect(() => playTone(440, 0.1)).not.toThrow();
    vi.stubGlobal('AudioContext', undefined);
    const again = await loadTones();
    expect(() => again.playErrorTone()).not.toThrow();
  });
});
