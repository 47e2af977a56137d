// The application's layers, from the top down; imports run one way only.
// Checked by the test command (tools/run-tests.mjs).
const layers = [
  { name: 'shell', path: '^app/(main\\.tsx$|shell/)' },
  { name: 'screens', path: '^app/(setup|workflows/(cockpit|bulk-return|wizard|holders))/' },
  { name: 'lending pieces and dialogs', path: '^app/(workflows/(checkout|returns|renters|rentals|session)|labels|items)/' },
  { name: 'service', path: '^app/service/' },
  { name: 'bottom', path: '^app/(config/|i18n/|scanner/|ui/|lib/|host-bridge\\.ts$)' },
];

const SCREEN = '^app/(setup|workflows/(?:cockpit|bulk-return|wizard|holders))/';

const upwardRules = layers.slice(1).map((layer, index) => ({
  name: `no-upward-from-${layer.name.replace(/ /g, '-')}`,
  comment: `The ${layer.name} layer imports nothing from a layer above it.`,
  severity: 'error',
  from: { path: layer.path },
  to: { path: layers.slice(0, index + 1).map((above) => above.path) },
}));

module.exports = {
  forbidden: [
    ...upwardRules,
    {
      name: 'no-screen-to-screen',
      comment: 'A screen never imports another screen: what two screens share moves down a layer.',
      severity: 'error',
      from: { path: SCREEN },
      to: { path: SCREEN, pathNot: '^app/$1/' },
    },
    {
      name: 'no-cycle',
      comment: 'No import cycle.',
      severity: 'error',
      from: { path: '^app/' },
      to: { circular: true },
    },
    {
      name: 'every-module-in-a-layer',
      comment: 'A new folder of the application takes its place in the layers above.',
      severity: 'error',
      from: { path: '^app/', pathNot: layers.map((layer) => layer.path) },
      to: {},
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: ['\\.test\\.tsx?$', '^app/test-setup\\.ts$'] },
    tsConfig: { fileName: 'tsconfig.json' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs'] },
  },
};
