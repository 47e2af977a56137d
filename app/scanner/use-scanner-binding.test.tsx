import { act, renderHook } from '@testing-library/react';
import { useAppStore } from '../config/app-store';
import { DEFAULT_SETTINGS, useSettingsStore } from '../config/settings-store';
import { scannerService } from './scanner-service';
import { useScannerBinding } from './use-scanner-binding';

function typeCode(code: string) {
  for (const key of [...code, 'Enter']) {
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }
}

beforeEach(() => {
  act(() => {
    useSettingsStore.setState({ ...DEFAULT_SETTINGS });
    useAppStore.setState({ scannerEnabled: true });
  });
});

afterEach(() => {
  scannerService.stop();
});

describe('useScannerBinding', () => {
  it.each([
    { enabled: true, scannerEnabled: true, listening: true },
    { enabled: false, scannerEnabled: true, listening: false },
    { enabled: true, scannerEnabled: false, listening: false },
  ])('is active only when enabled ($enabled) and the scanner is on ($scannerEnabled)', ({ enabled, scannerEnabled, listening }) => {
    act(() => useAppStore.setState({ scannerEnabled }));
    const codes: string[] = [];
    const { result } = renderHook(() => useScannerBinding((c) => codes.push(c), enabled));
    typeCode('ITM-1');
    expect(result.current.isListening).toBe(listening);
    expect(codes).toEqual(listening ? ['ITM-1'] : []);
  });

  it('always calls the latest handler without re-registering', () => {
    const seen: string[] = [];
    const { rerender } = renderHook(({ tag }) => useScannerBinding((c) => seen.push(`${tag}:${c}`)), {
      initialProps: { tag: 'first' },
    });
    rerender({ tag: 'second' });
    typeCode('X1');
    expect(seen).toEqual(['second:X1']);
  });

  it('follows the timeout setting and stops when deactivated or unmounted', () => {
    const codes: string[] = [];
    const { rerender, unmount } = renderHook(({ enabled }) => useScannerBinding((c) => codes.push(c), enabled), {
      initialProps: { enabled: true },
    });
    expect(scannerService.getConfig()).toEqual({ timeoutMs: 100, enabled: true });
    act(() => useSettingsStore.getState().setScannerTimeout(40));
    expect(scannerService.getConfig()?.timeoutMs).toBe(40);
    typeCode('A');
    rerender({ enabled: false });
    typeCode('B');
    rerender({ enabled: true });
    typeCode('C');
    unmount();
    typeCode('D');
    expect(codes).toEqual(['A', 'C']);
  });

  it('stops receiving codes when the provisioning switches the scanner off', () => {
    const codes: string[] = [];
    renderHook(() => useScannerBinding((c) => codes.push(c)));
    act(() => useAppStore.getState().setScannerEnabled(false));
    typeCode('Z');
    expect(codes).toEqual([]);
  });
});
