#pragma once

// The NewAPI relay line: its public status, the models a token may use, and
// writing the Codex configuration for it.

#include <string_view>

#include "codexconfig/newapi_reply.hpp"
#include "codexconfig/write_result.hpp"
#include "core/context.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

Result<NewApiStatus> read_newapi_status(const Context& ctx);
Result<ModelListResult> read_newapi_models(const Context& ctx, std::string_view token);
Result<WriteResult> configure_newapi(const Context& ctx, std::string_view token,
                                     std::string_view model);

}  // namespace cxa::codexconfig
