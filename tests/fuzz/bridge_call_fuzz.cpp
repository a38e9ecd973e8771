// Feeds arbitrary message texts to the bridge's call reader. Reading never
// throws or overflows the stack; a call it accepts has a command name and an
// object of arguments, and answers built from it always serialise.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assets/bridge_protocol.hpp"
#include "fuzz_require.hpp"

using cxa::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto call = cxa::bridge::parse_call(text);
  if (!call) {
    require(call.error().starts_with("bridge: "));
    return 0;
  }
  require(call->args.is_object());
  const cxa::Answer echo{cxa::Answer::Kind::ok, call->args};
  require(!cxa::bridge::reply_text(echo).empty());
  require(!cxa::bridge::fault_reply_text(call->command).empty());
  return 0;
}
