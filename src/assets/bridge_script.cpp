#include "assets/bridge_script.hpp"

namespace cxa::bridge {
namespace {

// Shared by both transports. `openTransport(deliver)` returns
// send(command, args) -> Promise<{ok, value}>; `deliver(event, payload)`
// hands an event to the listeners.
constexpr std::string_view kBridgeCore = R"JS(
  const listeners = new Map();
  const deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of Array.from(handlers)) {
      try {
        handler(payload);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  };
  const transportFault = (error) =>
    Promise.reject('bridge: ' + String(error && error.message ? error.message : error));
  const settle = (reply) =>
    reply && reply.ok === true
      ? reply.value
      : Promise.reject(reply && 'value' in reply ? reply.value : 'bridge: empty reply');
  const send = openTransport(deliver);
  const bridge = {};
  Object.defineProperties(bridge, {
    invoke: {
      enumerable: true,
      value(command, args) {
        if (typeof command !== 'string') {
          return Promise.reject('bridge: the command name must be a string');
        }
        let sent;
        try {
          sent = send(command, args === undefined ? {} : args);
        } catch (error) {
          return transportFault(error);
        }
        return sent.then(settle, transportFault);
      },
    },
    listen: {
      enumerable: true,
      value(event, handler) {
        if (typeof handler !== 'function') throw new TypeError('listen: handler must be a function');
        const name = String(event);
        if (!listeners.has(name)) listeners.set(name, new Set());
        const entry = (payload) => handler(payload);
        listeners.get(name).add(entry);
        return () => {
          const handlers = listeners.get(name);
          if (handlers) handlers.delete(entry);
        };
      },
    },
    __deliver: { value: deliver },
  });
  Object.defineProperty(window, '__CODEX_BRIDGE__', {
    value: Object.freeze(bridge),
    enumerable: false,
    configurable: false,
    writable: false,
  });
)JS";

// The channel is captured at document start, before page scripts run.
// Calls and replies cross as JSON text, as over HTTP: WebKit's own value
// conversion would not keep the order of an answer's fields.
constexpr std::string_view kWebKitTransport = R"JS(
  const openTransport = () => {
    const channel = window.webkit.messageHandlers.codexBridge;
    const post = channel.postMessage.bind(channel);
    const { parse, stringify } = JSON;
    return (command, args) => post(stringify({ command, args })).then((text) => parse(text));
  };
)JS";

// Calls wait until the event stream is open (or has failed), so that events
// a call sends are never emitted before the page's subscription exists.
constexpr std::string_view kHttpTransport = R"JS(
  const openTransport = (deliver) => {
    const events = new EventSource('/__bridge/events');
    events.onmessage = (message) => {
      let data;
      try {
        data = JSON.parse(message.data);
      } catch (error) {
        return;
      }
      if (data && typeof data.event === 'string') deliver(data.event, data.payload);
    };
    const ready = new Promise((resolve) => {
      events.addEventListener('open', resolve, { once: true });
      events.addEventListener('error', resolve, { once: true });
    });
    const post = window.fetch.bind(window);
    return (command, args) =>
      ready
        .then(() =>
          post('/__bridge/invoke', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ command, args }),
          }))
        .then((response) => {
          if (!response.ok) throw new Error('HTTP ' + response.status);
          return response.json();
        });
  };
)JS";

std::string assemble(std::string_view transport) {
  std::string script = "(() => {\n  'use strict';\n  if (window.__CODEX_BRIDGE__) return;";
  script += transport;
  script += kBridgeCore;
  script += "})();\n";
  return script;
}

}  // namespace

std::string webkit_bridge_script() { return assemble(kWebKitTransport); }

std::string http_bridge_script() { return assemble(kHttpTransport); }

}  // namespace cxa::bridge
