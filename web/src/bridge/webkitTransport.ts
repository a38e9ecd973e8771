import type { OpenTransport } from './bridgeCore';
import type { WebKitHost } from './webkitHost';

/** The desktop shell's script-message channel (registered with a reply). */
export const MESSAGE_HANDLER_NAME = 'codexBridge';

/**
 * Calls cross the shell's script-message channel as JSON text and replies
 * come back as JSON text: WebKit's own value conversion would not keep the
 * order of an answer's fields. The channel and the JSON functions are taken
 * when the bridge is defined, at document start, before page scripts run.
 * Events arrive through the shell's scripts calling `__deliver`.
 */
export function webKitTransport(host: WebKitHost): OpenTransport {
  return () => {
    const channel = host.webkit!.messageHandlers![MESSAGE_HANDLER_NAME]!;
    const post = channel.postMessage.bind(channel) as (message: string) => Promise<unknown>;
    const { parse, stringify } = JSON;
    return (command, args) => post(stringify({ command, args })).then((text) => parse(text as string));
  };
}
