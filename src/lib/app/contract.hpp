#pragma once

// The bridge's contract, stated by the command table itself: every command
// with where it runs, its arguments and its result, every event with its
// payload, and the named types they use, as JSON. The developer tool prints
// it (`describe`); the page's types are generated from it.

#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "runtime/dispatch.hpp"

namespace cxa::app {

// {"commands":[{"name","placement":"main"|"pool","args":[{"key","shape"}],
//   "result"}], "events":[{"name","payload"}], "types":{name: type}};
// shapes as core/json_shape.hpp describes them. Fails when a command has no
// contract or two types share a name.
Result<Json> describe_contract(const std::vector<Command>& commands);

}  // namespace cxa::app
