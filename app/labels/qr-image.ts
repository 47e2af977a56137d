import QRCode from 'qrcode';

export const QR_IMAGE_PX = 300;

/**
 * The payload's QR code as a 300 x 300 PNG data URL: level M, one module of
 * quiet zone, opaque black on opaque white, each pixel the colour of the module
 * under it. Fails with the generator's error.
 */
export function makeQrDataUrl(payload: string): Promise<string> {
  return QRCode.toDataURL(payload, {
    errorCorrectionLevel: 'M',
    margin: 1,
    width: QR_IMAGE_PX,
    type: 'image/png',
    color: { dark: '#000000ff', light: '#ffffffff' },
  });
}
