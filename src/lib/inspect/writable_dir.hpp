#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace cxa::inspect {

// The probe file written (and removed again) to prove a directory writable.
inline constexpr std::string_view kWriteProbeName = ".codex-installer-write-test";

// Creates `dir` with any missing parents, then writes and removes the probe
// file in it. Fails with the first failing step's File error; a probe that
// was written but could not be removed stays behind. The probe is never
// followed through a symbolic link, so a link planted under its name cannot
// make the probe overwrite another file.
Result<void> ensure_writable_dir(const std::filesystem::path& dir);

}  // namespace cxa::inspect
