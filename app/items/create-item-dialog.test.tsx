import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n/i18n';
import { CreateItemDialog } from './create-item-dialog';
import { demoWithRequestLog, networkFailure } from './testing/request-log';

let demo: Awaited<ReturnType<typeof demoWithRequestLog>>;

beforeAll(() => initI18n('fr'));
beforeEach(async () => {
  demo = await demoWithRequestLog();
});
afterEach(() => demo.stop());

function open(defaultName = 'Perceuse') {
  const onOpenChange = vi.fn();
  const onCreated = vi.fn();
  const user = userEvent.setup();
  const view = render(<CreateItemDialog open onOpenChange={onOpenChange} defaultName={defaultName} onCreated={onCreated} />);
  return { user, onOpenChange, onCreated, view };
}

const field = (label: string) => screen.getByLabelText(label);
const submit = () => screen.getByRole('button', { name: "Créer l'outil" });
const writes = () => demo.requests.filter((r) => r.method !== 'GET');

// The machine is shared: a generous limit, not a speed goal.
describe('CreateItemDialog', { timeout: 30_000 }, () => {
  it('opens with the name from the search, focused, and the categories once loaded', async () => {
    let answer: () => void = () => undefined;
    const held = new Promise<void>((done) => (answer = done));
    demo.intercept((config) => (config.url === '/item-types' ? held.then(() => config) : undefined));
    open('  Perceuse  ');
    expect(screen.getByRole('dialog', { name: 'Créer un nouvel outil' })).toBeInTheDocument();
    expect(screen.getByText('Créez un nouvel article dans l’inventaire.')).toBeInTheDocument();
    expect(field('Nom *')).toHaveValue('Perceuse');
    await waitFor(() => expect(field('Nom *')).toHaveFocus());
    expect(field('Quantité')).toHaveValue(1);
    expect(screen.getByText('Optionnel. Un code sera généré automatiquement si non renseigné.')).toBeInTheDocument();
    const category = field('Catégorie');
    expect(category).toBeDisabled();
    expect(within(category).getByRole('option')).toHaveTextContent('Chargement…');
    answer();
    await waitFor(() => expect(category).toBeEnabled());
    expect(within(category).getAllByRole('option').map((o) => o.textContent)).toEqual([
      '— Aucune —',
      'Communication',
      'Logistique',
    ]);
    expect(demo.requests).toEqual([{ method: 'GET', url: '/item-types', body: undefined, params: { per_page: 100 } }]);
  });

  it('creates with only the name when the rest is left as it is, and the service makes the code', async () => {
    const { user, onCreated, onOpenChange } = open();
    await user.click(submit());
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(writes()).toEqual([
      { method: 'POST', url: '/items', body: { name: 'Perceuse', quantity: 1, is_consumable: false }, params: undefined },
    ]);
    expect(onCreated).toHaveBeenCalledWith(expect.objectContaining({ name: 'Perceuse', code: 'ITM-MOCK-104', quantity: 1 }));
    expect(onCreated.mock.invocationCallOrder[0]).toBeLessThan(onOpenChange.mock.invocationCallOrder[0]);
  });

  it('sends every field filled in, trimmed, by Enter in a field', async () => {
    const { user, onCreated } = open('');
    await user.type(field('Nom *'), '  Scie sauteuse ');
    await user.type(field('Code / référence'), ' SCI-7 ');
    await user.clear(field('Quantité'));
    await user.type(field('Quantité'), '3');
    await waitFor(() => expect(field('Catégorie')).toBeEnabled());
    await user.selectOptions(field('Catégorie'), 'Communication');
    await user.click(screen.getByLabelText('Consommable (retour non attendu)'));
    await user.type(field('Code / référence'), '{Enter}');
    await waitFor(() => expect(onCreated).toHaveBeenCalled());
    expect(writes()[0].body).toEqual({ name: 'Scie sauteuse', code: 'SCI-7', quantity: 3, category_id: 2, is_consumable: true });
  });

  it.each([
    ['0', 1],
    ['', 1],
    ['-2', 1],
  ])('turns the quantity %j into %d', async (typed, expected) => {
    const { user } = open();
    await user.clear(field('Quantité'));
    if (typed !== '') await user.type(field('Quantité'), typed);
    await user.tab();
    expect(field('Quantité')).toHaveValue(expected);
    await user.click(submit());
    await waitFor(() => expect(writes()).toHaveLength(1));
    expect(writes()[0].body).toMatchObject({ quantity: expected });
  });

  it.each(['2.5', '10000'])('does not submit the quantity %s', async (typed) => {
    const { user, onCreated } = open();
    await user.clear(field('Quantité'));
    await user.type(field('Quantité'), typed);
    await user.click(submit());
    await new Promise((done) => setTimeout(done, 200));
    expect(writes()).toEqual([]);
    expect(onCreated).not.toHaveBeenCalled();
  });

  it('cannot be submitted with a blank name', async () => {
    const { user } = open('   ');
    expect(submit()).toBeDisabled();
    await user.type(field('Nom *'), '  ');
    expect(submit()).toBeDisabled();
    await user.type(field('Nom *'), '{Enter}');
    expect(writes()).toEqual([]);
  });

  it('shows its own error when creation fails, keeps the values and sends it once', async () => {
    const { user, onCreated, onOpenChange } = open();
    await user.type(field('Code / référence'), 'PER-9');
    demo.intercept((config) => (config.method === 'post' ? networkFailure(config) : undefined));
    await user.click(submit());
    expect(await screen.findByRole('alert')).toHaveTextContent("Impossible de créer l'outil. Vérifiez votre connexion.");
    expect(field('Nom *')).toHaveValue('Perceuse');
    expect(field('Code / référence')).toHaveValue('PER-9');
    expect(onCreated).not.toHaveBeenCalled();
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(writes()).toHaveLength(1);
  });

  it('still creates when the categories cannot be loaded', async () => {
    demo.intercept((config) => (config.url === '/item-types' ? networkFailure(config) : undefined));
    const { user, onCreated } = open();
    await waitFor(() => expect(field('Catégorie')).toBeEnabled());
    expect(within(field('Catégorie')).getAllByRole('option').map((o) => o.textContent)).toEqual(['— Aucune —']);
    demo.intercept(null);
    await user.click(submit());
    await waitFor(() => expect(onCreated).toHaveBeenCalled());
  });

  it('shows the fields reset when opened again after a creation', async () => {
    const { user, view, onOpenChange, onCreated } = open();
    await user.type(field('Code / référence'), 'PER-1');
    await user.click(screen.getByLabelText('Consommable (retour non attendu)'));
    await user.click(submit());
    await waitFor(() => expect(onCreated).toHaveBeenCalled());
    const props = { onOpenChange, onCreated, defaultName: 'Marteau' };
    view.rerender(<CreateItemDialog open={false} {...props} />);
    view.rerender(<CreateItemDialog open {...props} />);
    expect(field('Nom *')).toHaveValue('Marteau');
    expect(field('Code / référence')).toHaveValue('');
    expect(screen.getByLabelText('Consommable (retour non attendu)')).not.toBeChecked();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
