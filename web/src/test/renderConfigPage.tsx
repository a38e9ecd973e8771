import { render } from '@testing-library/react';
import { vi } from 'vitest';
import { ConfigPage, type ConfigPageProps } from '../pages/config/ConfigPage';
import { configState, envProxyState, newApiStatus, providers } from './fixtures';

/** The configuration page on fixture props, any of them overridden; the callbacks are mocks. */
export function renderConfigPage(overrides: Partial<ConfigPageProps> = {}) {
  const props: ConfigPageProps = {
    providers: providers(),
    config: configState(),
    newApiStatus: newApiStatus(),
    envProxy: envProxyState(),
    onConfig: vi.fn(),
    onEnvProxy: vi.fn(),
    onProviderWritten: vi.fn(),
    ...overrides,
  };
  return { props, view: render(<ConfigPage {...props} />) };
}
