import { Component, type ErrorInfo, type ReactNode } from 'react';

interface State {
  error: Error | null;
}

function asError(value: unknown): Error {
  return value instanceof Error ? value : new Error(String(value));
}

/**
 * Last resort around the whole application. Styled inline and untranslated:
 * it must still show when the style sheet or the catalogs are what failed.
 */
export class RenderErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: asError(error) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary]', error, info.componentStack);
  }

  override render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div
        role="alert"
        style={{
          position: 'fixed',
          inset: 0,
          overflow: 'auto',
          background: '#ffffff',
          color: '#8b0000',
          padding: 24,
          fontFamily: 'system-ui, sans-serif',
        }}
      >
        <h1 style={{ fontSize: 22, fontWeight: 700, margin: '0 0 12px' }}>Erreur de rendu</h1>
        <pre style={{ whiteSpace: 'pre-wrap', margin: '0 0 12px', fontSize: 15 }}>{error.message}</pre>
        <pre style={{ whiteSpace: 'pre-wrap', margin: 0, fontSize: 12, color: '#6b7280' }}>{error.stack}</pre>
      </div>
    );
  }
}
