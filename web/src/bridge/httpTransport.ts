import type { OpenTransport } from './bridgeCore';

/** The developer tool's loopback endpoints. */
export const INVOKE_PATH = '/__bridge/invoke';
export const EVENTS_PATH = '/__bridge/events';

export interface HttpHost {
  EventSource: new (url: string) => EventSource;
  fetch(input: string, init: RequestInit): Promise<Response>;
}

/**
 * Calls go out as POST requests and events come in as server-sent events.
 * Calls wait until the event stream is open (or has failed), so that events
 * a call sends are never emitted before the page's subscription exists.
 */
export function httpTransport(host: HttpHost): OpenTransport {
  return (deliver) => {
    const events = new host.EventSource(EVENTS_PATH);
    events.onmessage = (message: MessageEvent<string>) => {
      let data: { event?: unknown; payload?: unknown } | null;
      try {
        data = JSON.parse(message.data) as typeof data;
      } catch {
        return;
      }
      if (data && typeof data.event === 'string') deliver(data.event, data.payload);
    };
    const ready = new Promise((resolve) => {
      events.addEventListener('open', resolve, { once: true });
      events.addEventListener('error', resolve, { once: true });
    });
    const post = host.fetch.bind(host);
    return (command, args) =>
      ready
        .then(() =>
          post(INVOKE_PATH, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ command, args }),
          }),
        )
        .then((response) => {
          if (!response.ok) throw new Error('HTTP ' + response.status);
          return response.json();
        });
  };
}
