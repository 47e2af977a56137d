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
    rollupOptions: {
      output: {
        // React on its own: no chunk over 500 kB, and the screens' chunks
        // (loaded per route) share it with the shell.
        manualChunks: (id) => (/\/node_modules\/(react|react-dom|scheduler)\//.test(id) ? 'react' : undefined),
      },
    },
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
