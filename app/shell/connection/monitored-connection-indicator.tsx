import { useConnectionMonitor } from '../../service/offline/connection-monitor';
import { ConnectionIndicator } from './connection-indicator';

/** The shell's indicator, fed by the connection monitor that runs as long as it is mounted. */
export function MonitoredConnectionIndicator() {
  const monitor = useConnectionMonitor();
  return (
    <ConnectionIndicator
      status={monitor.connectionStatus}
      pendingCount={monitor.pendingCount}
      conflictCount={monitor.conflictCount}
      failedCount={monitor.failedCount}
      canSyncNow={monitor.canSyncNow}
      isSyncing={monitor.isSyncingQueue}
      onSyncNow={() => void monitor.handleSyncNow()}
    />
  );
}
