import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n/i18n';
import { ChangeCodeDialog, type ChangeCodeTarget } from './change-code-dialog';
import { demoWithRequestLog, networkFailure, replyFailure } from './testing/request-log';

let demo: Awaited<ReturnType<typeof demoWithRequestLog>>;

beforeAll(() => initI18n('fr'));
beforeEach(async () => {
  demo = await demoWithRequestLog();
});
afterEach(() => demo.stop());

const box: ChangeCodeTarget = { kind: 'item', itemId: 101, name: 'Caisse magasin', currentCode: 'ITM-MAG-001' };

function open(target: ChangeCodeTarget = box) {
  const onOpenChange = vi.fn();
  const onUpdated = vi.fn();
  const user = userEvent.setup();
  const view = render(<ChangeCodeDialog open onOpenChange={onOpenChange} target={target} onUpdated={onUpdated} />);
  return { user, onOpenChange, onUpdated, view };
}

const codeField = () => screen.getByLabelText('Nouveau code');
const save = () => screen.getByRole('button', { name: 'Enregistrer le code' });

async function typeCode(user: ReturnType<typeof userEvent.setup>, code: string) {
  await user.clear(codeField());
  if (code !== '') await user.type(codeField(), code);
}

// The machine is shared: a generous limit, not a speed goal.
describe('ChangeCodeDialog', { timeout: 30_000 }, () => {
  it('shows the item and its current code, and focuses the field with the code in it', async () => {
    open();
    expect(screen.getByRole('dialog', { name: 'Modifier le code (code-barres)' })).toBeInTheDocument();
    expect(screen.getByText('Modifiez le code-barres ou le QR code de cet élément.')).toBeInTheDocument();
    const target = screen.getByTestId('change-code-target');
    expect(target).toHaveTextContent('Outil');
    expect(target).toHaveTextContent('Caisse magasin');
    expect(target).toHaveTextContent('Actuel: ITM-MAG-001');
    expect(codeField()).toHaveValue('ITM-MAG-001');
    expect(codeField()).toHaveAttribute('autocomplete', 'off');
    expect(codeField().className).toContain('font-mono');
    await waitFor(() => expect(codeField()).toHaveFocus());
  });

  it("saves a new code typed or scanned, Enter submitting, and hands back the updated record", async () => {
    const { user, onUpdated, onOpenChange } = open();
    await waitFor(() => expect(codeField()).toHaveFocus());
    await user.clear(codeField());
    await user.keyboard(' 4006381333931 {Enter}');
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(demo.requests).toEqual([{ method: 'PATCH', url: '/items/101', body: { code: '4006381333931' }, params: undefined }]);
    expect(onUpdated).toHaveBeenCalledWith(expect.objectContaining({ id: 101, code: '4006381333931' }));
  });

  it('shows the service\'s own text when the code is taken, and keeps the typed code', async () => {
    const { user, onOpenChange } = open();
    await typeCode(user, 'ITM-TLK-002');
    await user.click(save());
    expect(await screen.findByRole('alert')).toHaveTextContent('The code has already been taken.');
    expect(codeField()).toHaveValue('ITM-TLK-002');
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it.each([
    ['a 422 reply without a code list', 'Ce code est déjà utilisé par un autre outil ou variante.', replyFailure(422, { message: 'Invalid', errors: { name: ['Too long'] } })],
    ['a 422 reply without errors', 'Ce code est déjà utilisé par un autre outil ou variante.', replyFailure(422, { message: 'Invalid' })],
    ['a 500 reply', 'Impossible de mettre à jour le code. Vérifiez votre connexion.', replyFailure(500, { message: 'Server Error', errors: { code: ['not this one'] } })],
    ['no reply', 'Impossible de mettre à jour le code. Vérifiez votre connexion.', networkFailure],
  ])('after %s shows %j', async (_case, text, failure) => {
    const { user, onUpdated } = open();
    demo.intercept(failure);
    await typeCode(user, 'NEW-1');
    await user.click(save());
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(onUpdated).not.toHaveBeenCalled();
    expect(demo.requests).toHaveLength(1);
  });

  it('closes without a request when the code is unchanged', async () => {
    const { user, onOpenChange } = open();
    await typeCode(user, ' ITM-MAG-001 ');
    await user.click(save());
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(demo.requests).toEqual([]);
  });

  it('asks for a code when Enter comes with a blank field, and offers no save meanwhile', async () => {
    const { user } = open();
    await typeCode(user, '   ');
    expect(save()).toBeDisabled();
    await user.type(codeField(), '{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Veuillez saisir ou scanner un code.');
    expect(demo.requests).toEqual([]);
  });

  it('changes a unit through its item, titled as a variant, without a current code line when it has none', async () => {
    const { user, onUpdated } = open({ kind: 'variant', itemId: 101, variantId: 7, name: 'Caisse magasin · SN-1', currentCode: null });
    expect(screen.getByTestId('change-code-target')).toHaveTextContent('Variante');
    expect(screen.getByTestId('change-code-target')).not.toHaveTextContent('Actuel');
    expect(codeField()).toHaveValue('');
    await user.type(codeField(), 'VAR-7');
    await user.click(save());
    await waitFor(() => expect(onUpdated).toHaveBeenCalledWith(expect.objectContaining({ id: 7, code: 'VAR-7' })));
    expect(demo.requests).toEqual([{ method: 'PATCH', url: '/items/101/variants/7', body: { code: 'VAR-7' }, params: undefined }]);
  });

  it('keeps cancel disabled while saving, then cancel closes', async () => {
    let release: () => void = () => undefined;
    const held = new Promise<void>((done) => (release = done));
    const { user, onOpenChange } = open();
    demo.intercept((config) => held.then(() => config));
    await typeCode(user, 'NEW-2');
    await user.click(save());
    expect(screen.getByRole('button', { name: 'Annuler' })).toBeDisabled();
    expect(screen.getByTestId('submit-spinner')).toBeInTheDocument();
    release();
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    onOpenChange.mockClear();
    await user.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it('keeps what was typed when the owner passes the same target again', async () => {
    const { user, view, onOpenChange, onUpdated } = open();
    await typeCode(user, 'DRAFT');
    view.rerender(<ChangeCodeDialog open onOpenChange={onOpenChange} target={{ ...box }} onUpdated={onUpdated} />);
    expect(codeField()).toHaveValue('DRAFT');
    view.rerender(
      <ChangeCodeDialog open onOpenChange={onOpenChange} target={{ ...box, itemId: 102, currentCode: 'ITM-TLK-002' }} onUpdated={onUpdated} />,
    );
    expect(codeField()).toHaveValue('ITM-TLK-002');
  });
});
