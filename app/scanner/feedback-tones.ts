type AudioContextConstructor = new () => AudioContext;

let context: AudioContext | null = null;

function audioContext(): AudioContext {
  if (!context) {
    const Ctor: AudioContextConstructor | undefined =
      window.AudioContext ??
      (window as Window & { webkitAudioContext?: AudioContextConstructor }).webkitAudioContext;
    if (!Ctor) throw new Error('Web Audio unavailable');
    context = new Ctor();
  }
  return context;
}

/** One short tone on the default output; silent when there is no audio. */
export function playTone(frequency: number, duration: number, type: OscillatorType = 'sine'): void {
  try {
    const ctx = audioContext();
    const oscillator = ctx.createOscillator();
    const gain = ctx.createGain();
    oscillator.type = type;
    oscillator.frequency.value = frequency;
    const now = ctx.currentTime;
    gain.gain.setValueAtTime(0.3, now);
    gain.gain.exponentialRampToValueAtTime(0.01, now + duration);
    oscillator.connect(gain);
    gain.connect(ctx.destination);
    oscillator.start(now);
    oscillator.stop(now + duration);
  } catch {
    // No audio device or no Web Audio: feedback is optional.
  }
}

export function playSuccessTone(): void {
  playTone(880, 0.15, 'sine');
}

export function playErrorTone(): void {
  playTone(220, 0.3, 'square');
}

export function playAddedChime(): void {
  playTone(660, 0.08, 'sine');
  setTimeout(() => playTone(880, 0.08, 'sine'), 100);
}
