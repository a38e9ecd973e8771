#pragma once

#include <span>
#include <string>
#include <string_view>

// The page's bridge object, `window.__CODEX_BRIDGE__`:
//   invoke(command, args?) -> Promise: resolves with the command's result,
//     rejects with a UiError object or a plain string (bridge faults);
//   listen(event, handler) -> unlisten function.
// It is defined before any page script runs and cannot be replaced by one.
namespace cxa::bridge {

// The script-message channel of the desktop shell:
// window.webkit.messageHandlers.codexBridge.postMessage({command, args}).
inline constexpr std::string_view kMessageHandlerName = "codexBridge";

// The developer tool's loopback endpoints.
inline constexpr std::string_view kScriptPath = "/__bridge.js";
inline constexpr std::string_view kInvokePath = "/__bridge/invoke";
inline constexpr std::string_view kEventsPath = "/__bridge/events";

// The bridge for the desktop shell's web view (injected at document start).
// Both scripts are built from web/src/bridge and embedded with the page; an
// empty text only if the embedded copy is damaged.
std::string webkit_bridge_script();

// The bridge over loopback HTTP: calls as POST, events as server-sent events.
std::string http_bridge_script();

// The line the desktop shell runs after the bridge script, at document start:
// `window.__CODEX_BRIDGE__.__prefetch([...commands])`, so that the calls the
// page makes first (without arguments) go out while its own script loads,
// and the page's first call of each takes that call's answer. Empty for no
// commands.
std::string prefetch_script(std::span<const std::string> commands);

}  // namespace cxa::bridge
