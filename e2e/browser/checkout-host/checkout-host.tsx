// A page for the browser test of the lending pieces only: the renter picker,
// the checkout pane, the open rentals and the activity list on the demo
// backend, put together the simplest way. Built by checkout.test.mjs; never
// part of the kiosk.
import '../../../app/shell/init-catalogs';
import '../../../assets/style.css';
import '../../../app/config/settings-store';
import { QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { setConfigSource } from '../../../app/service/api-client';
import { DEMO_FESTIVAL_BASE_URL, demoBackend } from '../../../app/service/demo-backend';
import { queryClient } from '../../../app/service/query-client';
import type { Renter } from '../../../app/service/types';
import { Toaster } from '../../../app/ui/toaster';
import { CheckoutPane } from '../../../app/workflows/checkout/checkout-pane';
import { useCheckoutFlow } from '../../../app/workflows/checkout/use-checkout-flow';
import { ActivityList } from '../../../app/workflows/rentals/activity-list';
import { OpenRentalsList } from '../../../app/workflows/rentals/open-rentals-list';
import { useOpenRentals } from '../../../app/workflows/rentals/use-open-rentals';
import { RenterPicker } from '../../../app/workflows/renters/renter-picker';
import { useRenterBadge } from '../../../app/workflows/renters/use-renter-badge';

declare global {
  interface Window {
    /** The demo data set, for the test to read what was posted. */
    ledronaDemo: typeof demoBackend;
  }
}

setConfigSource(() => ({ apiBaseUrl: DEMO_FESTIVAL_BASE_URL, apiToken: 'demo' }));
window.ledronaDemo = demoBackend;

const nothing = () => undefined;

function CheckoutHost() {
  const [renter, setRenter] = useState<Renter | null>(null);
  const [outcome, setOutcome] = useState('');
  const open = useOpenRentals();
  const badge = useRenterBadge({ onSelect: setRenter, tones: false });
  const flow = useCheckoutFlow({
    kind: 'rental',
    renter,
    onSuccess: (message, subMessage) => setOutcome(`${message} ${subMessage}`),
  });
  return (
    <main className="grid h-screen grid-cols-[1fr_320px] gap-4 p-4">
      <div className="flex min-h-0 flex-col gap-4">
        <RenterPicker variant="popover" selected={renter} onSelect={setRenter} onClear={() => setRenter(null)} badge={badge} />
        {outcome ? <p role="status">{outcome}</p> : null}
        <CheckoutPane
          flow={flow}
          kind="rental"
          hasRenter={renter !== null}
          onBatchPrint={nothing}
          onPrint={nothing}
          onCreateItem={nothing}
          onCreateVariant={nothing}
          onChangeCode={nothing}
        />
      </div>
      <aside className="flex flex-col gap-4 overflow-y-auto" aria-label="side">
        <section aria-label="open-rentals">
          <OpenRentalsList rentals={open.allOpenRentals} isLoading={open.isLoadingAllOpen} error={open.allOpenError} onPick={nothing} />
        </section>
        <section aria-label="activity">
          <ActivityList />
        </section>
      </aside>
      <Toaster />
    </main>
  );
}

const container = document.getElementById('root');
if (!container) throw new Error('no #root');
createRoot(container).render(
  <QueryClientProvider client={queryClient}>
    <CheckoutHost />
  </QueryClientProvider>,
);
