import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

/**
 * Opens a preview's "查看文件差异" (within `scope`, else the page) once the
 * preview shows it, and finds the region of one file's diff there: a
 * preview says what it does in words first, with its diffs closed.
 */
export async function openFileDiff(name = 'config.toml', scope?: HTMLElement): Promise<HTMLElement> {
  const where = scope ? within(scope) : screen;
  const toggle = await where.findByRole('button', { name: '查看文件差异' });
  if (toggle.getAttribute('aria-expanded') !== 'true') await userEvent.setup().click(toggle);
  return where.findByRole('region', { name: `${name} 的差异` });
}
