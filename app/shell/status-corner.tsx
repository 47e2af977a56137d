import { version } from '../../package.json';

const VERSION_LABEL = `v${version}`;

/** Bottom-left corner over the content: connection indicator and version tag. */
export function StatusCorner() {
  return (
    <div className="pointer-events-none absolute bottom-2 left-3 z-10 flex items-center gap-3">
      <span
        title={`Ledrona Kiosk ${VERSION_LABEL}`}
        className="pointer-events-auto text-xs text-slate-400 select-none dark:text-slate-500"
      >
        {VERSION_LABEL}
      </span>
    </div>
  );
}
