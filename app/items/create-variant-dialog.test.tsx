import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n/i18n';
import { CreateVariantDialog } from './create-variant-dialog';
import { demoWithRequestLog, networkFailure } from './testing/request-log';

let demo: Awaited<ReturnType<typeof demoWithRequestLog>>;

beforeAll(() => initI18n('fr'));
beforeEach(async () => {
  demo = await demoWithRequestLog();
});
afterEach(() => demo.stop());

function open(defaultParentQuery = '') {
  const onOpenChange = vi.fn();
  const onCreated = vi.fn();
  const user = userEvent.setup();
  const view = render(
    <CreateVariantDialog open onOpenChange={onOpenChange} defaultParentQuery={defaultParentQuery} onCreated={onCreated} />,
  );
  return { user, onOpenChange, onCreated, view };
}

const parentField = () => screen.getByLabelText('Outil parent *');
const searches = () => demo.requests.filter((r) => r.url === '/kiosk/search').map((r) => (r.params as { q: string }).q);
const submit = () => screen.getByRole('button', { name: 'Créer la variante' });
const settle = () => new Promise((done) => setTimeout(done, 600));

// The machine is shared: a generous limit, not a speed goal.
describe('CreateVariantDialog', { timeout: 30_000 }, () => {
  it('searches nothing for a one-letter text and says nothing about it', async () => {
    open('c');
    expect(screen.getByRole('dialog', { name: 'Créer une variante sérialisée' })).toBeInTheDocument();
    expect(parentField()).toHaveValue('c');
    await waitFor(() => expect(parentField()).toHaveFocus());
    expect(screen.getByText("Sélectionnez l'outil auquel rattacher la variante. Tapez au moins 2 caractères.")).toBeInTheDocument();
    await settle();
    expect(searches()).toEqual([]);
    expect(screen.queryByText(/Aucun outil parent/)).toBeNull();
  });

  it('searches once the typing stops and lists the items found', async () => {
    open();
    fireEvent.change(parentField(), { target: { value: 'ca' } });
    fireEvent.change(parentField(), { target: { value: 'caisse ' } });
    expect(screen.getByTestId('parent-search-spinner')).toBeInTheDocument();
    expect(await screen.findByRole('button', { name: /^Caisse magasin\s*ITM-MAG-001$/ })).toBeInTheDocument();
    expect(searches()).toEqual(['caisse']);
    expect(screen.queryByTestId('parent-search-spinner')).toBeNull();
  });

  it.each([
    ['nothing matches', 'zzz', null],
    ['the search fails', 'perceuse', networkFailure],
  ])('says so with the text when %s', async (_case, text, failure) => {
    demo.intercept(failure);
    open(` ${text} `);
    expect(await screen.findByText(`Aucun outil parent ne correspond à « ${text} »`)).toBeInTheDocument();
    expect(screen.queryByRole('list')).toBeNull();
  });

  it('creates a unit of the chosen parent with what was filled in, trimmed', async () => {
    const { user, onCreated, onOpenChange } = open('talkie');
    await user.click(await screen.findByRole('button', { name: /^Talkie festival\s*ITM-TLK-002$/ }));
    const parent = screen.getByTestId('variant-parent');
    expect(parent).toHaveTextContent('Outil parent');
    expect(parent).toHaveTextContent('Talkie festival');
    expect(parent).toHaveTextContent('ITM-TLK-002');
    const serial = screen.getByLabelText('Numéro de série *');
    await waitFor(() => expect(serial).toHaveFocus());
    expect(submit()).toBeDisabled();
    await user.type(serial, '  SN-42 ');
    await user.type(screen.getByLabelText('État'), ' neuf ');
    await user.click(submit());
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(demo.requests.filter((r) => r.method === 'POST')).toEqual([
      { method: 'POST', url: '/items/102/variants', body: { serial_number: 'SN-42', condition: 'neuf' }, params: undefined },
    ]);
    expect(onCreated).toHaveBeenCalledWith(
      expect.objectContaining({ serial_number: 'SN-42', code: 'ITM-TLK-002-104', condition: 'neuf' }),
      { id: 102, uuid: 'item-102', name: 'Talkie festival', code: 'ITM-TLK-002' },
    );
  });

  it('goes back to the parent step with the search text as it was', async () => {
    const { user } = open('rouleau');
    await user.click(await screen.findByRole('button', { name: /^Rouleau gaffer\s*ITM-GAF-003$/ }));
    await user.click(screen.getByRole('button', { name: "Changer d'outil parent" }));
    expect(parentField()).toHaveValue('rouleau');
    expect(await screen.findByRole('button', { name: /^Rouleau gaffer\s*ITM-GAF-003$/ })).toBeInTheDocument();
  });

  it('shows its own error when creation fails and stays on the unit step', async () => {
    const { user, onCreated } = open('caisse');
    await user.click(await screen.findByRole('button', { name: /^Caisse magasin\s*ITM-MAG-001$/ }));
    demo.intercept((config) => (config.method === 'post' ? networkFailure(config) : undefined));
    await user.type(screen.getByLabelText('Numéro de série *'), 'SN-1{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Impossible de créer la variante. Vérifiez votre connexion.');
    expect(screen.getByLabelText('Numéro de série *')).toHaveValue('SN-1');
    expect(onCreated).not.toHaveBeenCalled();
  });

  it('starts again from the parent step at the next opening', async () => {
    const { user, view, onOpenChange, onCreated } = open('caisse');
    await user.click(await screen.findByRole('button', { name: /^Caisse magasin\s*ITM-MAG-001$/ }));
    const props = { onOpenChange, onCreated, defaultParentQuery: 'ta' };
    view.rerender(<CreateVariantDialog open={false} {...props} />);
    view.rerender(<CreateVariantDialog open {...props} />);
    expect(parentField()).toHaveValue('ta');
    expect(screen.queryByTestId('variant-parent')).toBeNull();
  });
});
