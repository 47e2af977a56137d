import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { QuantityStepper } from './quantity-stepper';

function renderStepper(props: Partial<Parameters<typeof QuantityStepper>[0]> = {}) {
  const onChange = vi.fn();
  const view = render(<QuantityStepper value={3} onChange={onChange} label="Qté" {...props} />);
  return { onChange, field: screen.getByRole('textbox', { name: 'Qté' }), view };
}

describe('QuantityStepper', () => {
  it('steps by the step, clamped, and disables each button at its bound', () => {
    const { onChange } = renderStepper({ min: 1, max: 4, step: 2 });
    fireEvent.click(screen.getByRole('button', { name: 'Qté +' }));
    expect(onChange).toHaveBeenLastCalledWith(4);
    fireEvent.click(screen.getByRole('button', { name: 'Qté −' }));
    expect(onChange).toHaveBeenLastCalledWith(1);

    renderStepper({ value: 1, min: 1, max: 1, label: 'Unité' });
    expect(screen.getByRole('button', { name: 'Unité −' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Unité +' })).toBeDisabled();
  });

  it.each([
    ['7', 7, 7],
    ['99', 10, 10],
    ['-4', 0, 0],
    ['2.9', 2, 2],
  ])('commits typed %s on blur as %i', (typed, shown, reported) => {
    const { onChange, field } = renderStepper({ max: 10 });
    fireEvent.change(field, { target: { value: typed } });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.blur(field);
    expect(field).toHaveValue(String(shown));
    expect(onChange).toHaveBeenCalledWith(reported);
  });

  it('puts the value back for text that is not a number, and reports nothing unchanged', () => {
    const { onChange, field } = renderStepper();
    fireEvent.change(field, { target: { value: 'abc' } });
    fireEvent.blur(field);
    expect(field).toHaveValue('3');
    fireEvent.change(field, { target: { value: '3' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.blur(field);
    expect(onChange).not.toHaveBeenCalled();
  });

  it.each([
    ['a click', '[MouseLeft]'],
    ['a tap', '[TouchA]'],
  ])('selects its value on %s, also when it has the focus already, so a typed number replaces it', async (_case, press) => {
    const { onChange, field } = renderStepper();
    const user = userEvent.setup();
    await user.pointer({ keys: press, target: field });
    await user.pointer({ keys: press, target: field });
    await user.keyboard('2{Enter}');
    expect(onChange).toHaveBeenCalledExactlyOnceWith(2);
  });

  it('follows a value changed from outside and labels bare buttons without a label', () => {
    const onChange = vi.fn();
    const { rerender } = render(<QuantityStepper value={2} onChange={onChange} />);
    rerender(<QuantityStepper value={5} onChange={onChange} />);
    expect(screen.getByRole('textbox')).toHaveValue('5');
    expect(screen.getByRole('button', { name: '+' })).toBeEnabled();
    expect(screen.getByRole('button', { name: '−' })).toBeEnabled();
  });
});
