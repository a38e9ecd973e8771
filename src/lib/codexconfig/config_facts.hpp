#pragma once

// The facts the configuration check needs from outside the text: which files
// exist and which variables Codex would see. The one place the check touches
// the file system and the process environment.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/config_check.hpp"
#include "codexconfig/config_plan.hpp"

namespace cxa::codexconfig {

// The names a .env text gives a non-empty value: `NAME=value` lines, with or
// without a leading "export ", the value trimmed of white space and of one
// pair of surrounding quotes. Comment lines ("#") are skipped.
std::set<std::string, std::less<>> variables_set_in_env_file(std::string_view text);

// What Codex sets from a .env text at start, read as above: each name's
// value (a later line of the same name replaces an earlier one), names
// beginning with CODEX_ (in any case) left out, as Codex leaves them.
std::map<std::string, std::string, std::less<>> env_file_assignments(std::string_view text);

// The facts as the machine has them now. A catalogue path "~/..." is taken
// from the home that holds the Codex home, a relative one from the Codex
// home; a variable counts as set with a non-empty value in the Codex home's
// .env or in this process's environment.
ConfigFacts current_facts(const CodexPaths& paths);

// The same, as they will be once `plan` is committed: the files it writes
// exist and the ones it removes do not.
ConfigFacts planned_facts(const CodexPaths& paths, const ConfigPlan& plan);

}  // namespace cxa::codexconfig
