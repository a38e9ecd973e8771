#pragma once

// Asking the installed Codex whether it loads the configuration: the
// executable the system status finds, run so that it reads config.toml and
// the model catalogue and exits (no request, nothing written), within
// kCodexProbeTimeout.

#include <optional>
#include <string>
#include <vector>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/codex_verdict.hpp"
#include "core/async.hpp"
#include "runtime/context.hpp"

namespace cxa::codexconfig {

// The judgement of the Codex installed on this machine on the Codex home of
// `paths`, or none when no Codex executable is found. A Codex that has
// `app-server --print-startup-config` is asked with it (strictly first, so a
// key it would ignore is named with its line) and, at the same time, for its
// effective model catalogue (`debug models`); an older one with
// `features list`. Never fails: a Codex that cannot be run or says nothing
// gives a verdict of none with the reason.
// Runs the child on the calling coroutine's loop.
Task<std::optional<CodexJudgement>> ask_installed_codex(const Context& ctx,
                                                        const CodexPaths& paths);

}  // namespace cxa::codexconfig
