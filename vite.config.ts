import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The host page lives in assets/; the built files land in dist/, from which
// the host build generates its compiled-in asset table.
export default defineConfig({
  root: 'assets',
  publicDir: false,
  plugins: [react(), tailwindcss()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    // The web view loads everything from the private scheme; inlining would
    // break the content-security policy's hash list.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
  },
  test: {
    root: '.',
    environment: 'jsdom',
    globals: true,
    include: ['app/**/*.test.{ts,tsx}', 'tools/**/*.test.{ts,mjs}'],
    setupFiles: ['app/test-setup.ts'],
    restoreMocks: true,
  },
});
