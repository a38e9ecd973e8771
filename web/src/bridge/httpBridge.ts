// Served by the developer tool before the page's script: the bridge over
// loopback HTTP. Built on its own into one classic script.
import { installBridge } from './bridgeCore';
import { httpTransport } from './httpTransport';

installBridge(window, httpTransport(window));
