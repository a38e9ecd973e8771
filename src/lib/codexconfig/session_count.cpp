#include "codexconfig/session_count.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "codexconfig/codex_paths.hpp"
#include "system/file_status.hpp"
#include "system/first_line.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;

bool is_rollout_name(std::string_view name) {
  return name.starts_with("rollout-") && name.ends_with(".jsonl");
}

struct Rollout {
  std::string path;
  std::string name;  // starts with the session's time
  FileStamp stamp;
};

struct Found {
  std::vector<Rollout> files;
  bool complete = true;
};

// The regular rollout files under `root` (sessions/YYYY/MM/DD/…), links
// neither followed nor counted, with their stamps.
Found find_rollouts(const fs::path& root, const SessionCountBounds& bounds) {
  Found found;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  std::size_t entries = 0;
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (++entries > bounds.max_entries) {
      found.complete = false;
      break;
    }
    std::string name = it->path().filename().string();
    if (!is_rollout_name(name)) continue;
    std::string path = it->path().string();
    const auto link = system::link_status(path);
    if (!link || !S_ISREG(link->st_mode)) continue;
    const struct stat& status = *link;
    found.files.push_back(
        {.path = std::move(path),
         .name = std::move(name),
         .stamp = {.size = status.st_size,
                   .modified_ns = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 +
                                  status.st_mtim.tv_nsec}});
  }
  if (ec) found.complete = false;
  return found;
}

// What the first line of `file` says. A file that cannot be read, or whose
// first line is past the bound, is not a session this count can see.
IndexedFile read_rollout(const Rollout& file, const SessionCountBounds& bounds) {
  const std::optional<std::string> line =
      system::read_first_line(file.path, bounds.max_first_line_bytes).value_or(std::nullopt);
  return {.stamp = file.stamp, .meta = line ? parse_session_meta(*line) : std::nullopt};
}

}  // namespace

Result<SessionCount> count_codex_sessions(const Context& ctx, SessionIndex& index,
                                          const SessionCountBounds& bounds) {
  const fs::path root = CXA_TRY(codex_dir(ctx)) / "sessions";
  const auto known = index.files();
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(root, ec))) {
    auto none = std::make_shared<const SessionIndex::Files>();
    index.publish(none);
    return SessionCount{.list = SessionList{}, .files = std::move(none)};
  }

  Found found = find_rollouts(root, bounds);
  // Rollout names start with their time, and their folders are dates: by
  // name, descending, the newest sessions come first, so a count that a
  // bound stops has the newest.
  std::ranges::sort(found.files, std::ranges::greater{}, &Rollout::name);
  const auto started = ctx.clock.steady_now();
  auto files = std::make_shared<SessionIndex::Files>();
  files->reserve(found.files.size());
  SessionTally tally;
  bool complete = found.complete;
  std::size_t counted = 0;
  for (Rollout& file : found.files) {
    if (counted == bounds.max_files) {
      complete = false;
      break;
    }
    // Known files cost nothing; the time bound stops only the reading of
    // new ones, which the next count takes up again.
    const auto seen = known->find(file.path);
    const bool unchanged = seen != known->end() && seen->second.stamp == file.stamp;
    if (!unchanged && ctx.clock.steady_now() - started > bounds.max_time) {
      complete = false;
      continue;
    }
    IndexedFile entry = unchanged ? seen->second : read_rollout(file, bounds);
    ++counted;
    if (entry.meta) tally.add(*entry.meta);
    files->emplace(std::move(file.path), std::move(entry));
  }
  std::shared_ptr<const SessionIndex::Files> published = std::move(files);
  index.publish(published);
  return SessionCount{.list = tally.list(complete), .files = std::move(published)};
}

Result<SessionList> tally_codex_sessions(const Context& ctx, SessionIndex& index) {
  return CXA_TRY(count_codex_sessions(ctx, index)).list;
}

}  // namespace cxa::codexconfig
