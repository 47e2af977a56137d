import { act } from '@testing-library/react';
import { DEFAULT_SETTINGS, useSettingsStore } from '../config/settings-store';
import { ScannerService, ScannerType } from './scanner-service';

function press(key: string) {
  document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}

let service: ScannerService;

beforeEach(() => {
  act(() => useSettingsStore.setState({ ...DEFAULT_SETTINGS }));
  service = new ScannerService();
});

afterEach(() => {
  service.stop();
});

describe('ScannerService', () => {
  it('has no adapter before use and reports the USB HID type', () => {
    expect(service.getConfig()).toBeNull();
    expect(service.getCurrentType()).toBe('usb_hid');
    service.stop();
    expect(service.getConfig()).toBeNull();
  });

  it('creates its adapter lazily with the timeout setting', () => {
    act(() => useSettingsStore.getState().setScannerTimeout(250));
    service.configure({ enabled: true });
    expect(service.getConfig()).toEqual({ timeoutMs: 250, enabled: true });
  });

  it.each([
    { type: ScannerType.SERIAL, message: 'Serial scanner not yet implemented' },
    { type: ScannerType.BLUETOOTH, message: 'Bluetooth scanner not yet implemented' },
    { type: 'nfc', message: 'Unknown scanner type: nfc' },
  ])('refuses the $type type and keeps the previous adapter, stopped', ({ type, message }) => {
    const codes: string[] = [];
    service.onScan((c) => codes.push(c));
    service.configure({ timeoutMs: 300 });
    service.start();
    expect(() => service.initialize(type)).toThrow(message);
    expect(service.getCurrentType()).toBe('usb_hid');
    expect(service.getConfig()).toEqual({ timeoutMs: 300, enabled: true });
    press('A');
    press('Enter');
    expect(codes).toEqual([]);
    service.start();
    press('B');
    press('Enter');
    expect(codes).toEqual(['B']);
  });

  it('replaces a running adapter on initialize, stopping the old one', () => {
    const codes: string[] = [];
    service.onScan((c) => codes.push(`old:${c}`));
    service.start();
    service.initialize('usb_hid');
    press('A');
    press('Enter');
    expect(codes).toEqual([]);
  });
});
