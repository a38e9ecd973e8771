// What WebKit's script-message handlers look like from the page: one
// channel per name the host registered, each taking one message. A channel
// registered with a reply answers with a promise of the reply.

export interface ScriptMessageChannel {
  postMessage(message: unknown): unknown;
}

export interface WebKitHost {
  webkit?: { messageHandlers?: Record<string, ScriptMessageChannel | undefined> };
}

declare global {
  interface Window {
    /** Present only inside a WebKit host (the desktop shell). */
    webkit?: WebKitHost['webkit'];
  }
}
