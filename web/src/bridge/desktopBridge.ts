// Injected by the desktop shell at document start: the bridge over WebKit's
// script messages. Built on its own into one classic script.
import { installBridge } from './bridgeCore';
import { webKitTransport } from './webkitTransport';

installBridge(window, webKitTransport(window));
