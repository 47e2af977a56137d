import { useSettingsStore } from '../config/settings-store';
import { KeyboardWedgeAdapter, type ScanHandler, type ScannerConfig } from './keyboard-wedge-adapter';

export const ScannerType = {
  USB_HID: 'usb_hid',
  SERIAL: 'serial',
  BLUETOOTH: 'bluetooth',
} as const;

export type ScannerType = (typeof ScannerType)[keyof typeof ScannerType];

/** The one scanner of the application; screens reach it through useScannerBinding. */
export class ScannerService {
  private adapter: KeyboardWedgeAdapter | null = null;
  private currentType: ScannerType = ScannerType.USB_HID;

  initialize(type: string = ScannerType.USB_HID): KeyboardWedgeAdapter {
    this.adapter?.stop();
    switch (type) {
      case ScannerType.USB_HID: {
        const timeoutMs = useSettingsStore.getState().scannerTimeout;
        this.adapter = new KeyboardWedgeAdapter({ timeoutMs, enabled: true });
        this.currentType = ScannerType.USB_HID;
        return this.adapter;
      }
      case ScannerType.SERIAL:
        throw new Error('Serial scanner not yet implemented');
      case ScannerType.BLUETOOTH:
        throw new Error('Bluetooth scanner not yet implemented');
      default:
        throw new Error(`Unknown scanner type: ${type}`);
    }
  }

  ensureAdapter(): KeyboardWedgeAdapter {
    return this.adapter ?? this.initialize();
  }

  onScan(handler: ScanHandler): void {
    this.ensureAdapter().onScan(handler);
  }

  start(): void {
    this.ensureAdapter().start();
  }

  stop(): void {
    this.adapter?.stop();
  }

  configure(partial: Partial<ScannerConfig>): void {
    this.ensureAdapter().configure(partial);
  }

  getConfig(): ScannerConfig | null {
    return this.adapter ? this.adapter.getConfig() : null;
  }

  getCurrentType(): ScannerType {
    return this.currentType;
  }
}

export const scannerService = new ScannerService();
