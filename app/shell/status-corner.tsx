import type { ReactNode } from 'react';
import { version } from '../../package.json';
import { Tooltip } from '../ui/tooltip';

const VERSION_LABEL = `v${version}`;

/** Bottom-left corner over the content: the connection indicator (children) and the version tag. */
export function StatusCorner({ children }: { children?: ReactNode }) {
  return (
    // On a plate of its own: the corner floats over whatever the screen draws
    // there, the green success overlay included.
    <div className="pointer-events-none absolute bottom-0.5 left-2 z-10 flex items-center gap-3 rounded-lg border border-slate-200 bg-white pr-2 dark:border-slate-700 dark:bg-slate-900">
      {children && <div className="pointer-events-auto">{children}</div>}
      <Tooltip label={`Ledrona Kiosk ${VERSION_LABEL}`} side="top" align="start">
        <span className="pointer-events-auto rounded-md bg-slate-100 px-1.5 py-0.5 text-xs text-slate-600 select-none dark:bg-slate-950 dark:text-slate-400">
          {VERSION_LABEL}
        </span>
      </Tooltip>
    </div>
  );
}
