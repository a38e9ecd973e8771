/*
 * Answers the check's questions about files and variables with closures that hold the Codex home's
 * paths. current_facts reads .env once, when it is called, but asks the disk and the process
 * environment anew at each question. planned_facts wraps the closures for files and lets the
 * plan's contents answer before the disk does. Both resolve a written catalogue path through the
 * same function, so existence and content concern the same file. The two .env readers share one
 * line parser and differ in what they keep.
 */
#include "codexconfig/config_facts.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "system/file_io.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;

std::string_view unquoted(std::string_view value) {
  // The size test keeps a lone quote from matching itself as both ends. `""` becomes empty, `"a'`
  // stays whole, and escapes inside the quotes are left as written.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

fs::path catalogue_path(const CodexPaths& paths, std::string_view written) {
  // With a codex_dir of /h/.codex, "~/m.json" gives /h/m.json and "m.json" gives /h/.codex/m.json.
  fs::path home = paths.codex_dir.parent_path();
  if (written == "~") return home;
  if (written.starts_with("~/")) return home / written.substr(2);
  const fs::path path(written);
  return path.is_absolute() ? path : paths.codex_dir / path;
}

bool same_file_path(const fs::path& a, const fs::path& b) {
  // Compares the spelling without asking the disk, so a planned file that does not exist yet can
  // match. A symbolic link and its target count as different.
  return a.lexically_normal() == b.lexically_normal();
}

}  // namespace

namespace {

// Calls `take(name, value)` for each assignment line of a .env text, in
// order: `NAME=value`, with or without a leading "export ", the value
// trimmed of white space and of one pair of surrounding quotes.
template <class Take>
void for_each_assignment(std::string_view text, Take take) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t newline = text.find('\n', begin);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = trim_unicode_space(text.substr(begin, end - begin));
    // Advanced before the skips below, so that each `continue` moves on to the next line. After a
    // last line without a newline it passes the size and ends the loop.
    begin = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("export ")) line = trim_unicode_space(line.substr(7));
    // The first equals sign splits the line: `A=b=c` gives the name A and the value b=c.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = trim_unicode_space(line.substr(0, equals));
    if (!name.empty()) take(name, unquoted(trim_unicode_space(line.substr(equals + 1))));
  }
}

}  // namespace

std::set<std::string, std::less<>> variables_set_in_env_file(std::string_view text) {
  std::set<std::string, std::less<>> names;
  for_each_assignment(text, [&names](std::string_view name, std::string_view value) {
    // Trimmed again now that the quotes are gone, so `KEY=" "` does not count as set.
    if (!trim_unicode_space(value).empty()) names.emplace(name);
  });
  return names;
}

std::map<std::string, std::string, std::less<>> env_file_assignments(std::string_view text) {
  std::map<std::string, std::string, std::less<>> values;
  for_each_assignment(text, [&values](std::string_view name, std::string_view value) {
    if (ascii_lower(name).starts_with("codex_")) return;
    // An empty value is kept here, unlike in variables_set_in_env_file.
    values.insert_or_assign(std::string(name), std::string(value));
  });
  return values;
}

ConfigFacts current_facts(const CodexPaths& paths) {
  // Read once: a .env that cannot be read sets nothing.
  auto env_file = std::make_shared<std::set<std::string, std::less<>>>();
  if (auto text = system::read_file_bytes(paths.env_path)) {
    *env_file = variables_set_in_env_file(*text);
  }
  return ConfigFacts{
      .file_exists =
          [paths](std::string_view written) {
            return system::metadata_readable(catalogue_path(paths, written));
          },
      .file_text = [paths](std::string_view written) -> std::optional<std::string> {
        auto text = system::read_file_bytes(catalogue_path(paths, written));
        if (!text) return std::nullopt;
        return std::move(*text);
      },
      .variable_set =
          [env_file](std::string_view name) {
            if (env_file->contains(name)) return true;
            // getenv needs a terminating null, which a string_view does not promise, hence the
            // copy.
            const char* value = std::getenv(std::string(name).c_str());
            return value != nullptr && !trim_unicode_space(value).empty();
          },
  };
}

ConfigFacts planned_facts(const CodexPaths& paths, const ConfigPlan& plan) {
  // Each file and its content once the plan is committed (none: removed).
  std::vector<std::pair<fs::path, std::optional<std::string>>> planned;
  planned.reserve(plan.files.size());
  for (const PlannedFile& file : plan.files) planned.emplace_back(file.path, file.after);
  auto shared = std::make_shared<const decltype(planned)>(std::move(planned));
  ConfigFacts facts = current_facts(paths);
  // on_disk copies the old function before the assignment replaces it; calling facts.file_exists
  // from inside would call this lambda itself.
  facts.file_exists = [paths, shared, on_disk = facts.file_exists](std::string_view written) {
    const fs::path path = catalogue_path(paths, written);
    for (const auto& [file, after] : *shared) {
      if (same_file_path(file, path)) return after.has_value();
    }
    return on_disk(written);
  };
  facts.file_text = [paths, shared, on_disk = facts.file_text](std::string_view written) {
    const fs::path path = catalogue_path(paths, written);
    for (const auto& [file, after] : *shared) {
      // A planned removal answers none at once, without falling back to the disk, where the file
      // may still be.
      if (same_file_path(file, path)) return after;
    }
    return on_disk(written);
  };
  return facts;
}

}  // namespace cxa::codexconfig
