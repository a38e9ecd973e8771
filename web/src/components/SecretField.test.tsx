import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { SecretField } from './SecretField';

function Harness() {
  const [value, setValue] = useState('');
  return (
    <SecretField label="Token" placeholder="粘贴" value={value} onChange={setValue} showLabel="显示 Token" hideLabel="隐藏 Token" />
  );
}

describe('SecretField', () => {
  it('keeps the secret masked until shown and out of the browser’s hands', async () => {
    render(<Harness />);
    const field = screen.getByLabelText('Token');
    await userEvent.type(field, 'sk-secret');
    expect(field).toHaveValue('sk-secret');
    expect(field).toHaveAttribute('type', 'password');
    expect(field).toHaveAttribute('autocomplete', 'off');
    expect(field).toHaveAttribute('spellcheck', 'false');

    await userEvent.click(screen.getByRole('button', { name: '显示 Token' }));
    expect(field).toHaveAttribute('type', 'text');
    await userEvent.click(screen.getByRole('button', { name: '隐藏 Token' }));
    expect(field).toHaveAttribute('type', 'password');
  });
});
