import { Navigate } from 'react-router';
import { useConfigStore } from '../config/config-store';

/** "/" has no screen: it forwards by isConfigured, and again when that changes. */
export function RootRedirect() {
  const isConfigured = useConfigStore((s) => s.isConfigured);
  return <Navigate to={isConfigured ? '/cockpit' : '/setup'} replace />;
}
