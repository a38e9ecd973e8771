// list_codex_sessions: Codex's session files counted per provider.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/commands.hpp"
#include "codexconfig/session_tally.hpp"
#include "system/first_line.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;

// Bounds of one count: the folder entries looked at, the files opened, the
// bytes of one first line (it carries the session's instructions) and the
// time spent. Past any of them the count stops and says it is incomplete.
constexpr std::size_t kMaxEntries = 100'000;
constexpr std::size_t kMaxFiles = 5'000;
constexpr std::size_t kMaxFirstLineBytes = std::size_t{1} << 20;
constexpr std::chrono::seconds kMaxTime{5};

bool is_rollout_name(const std::string& name) {
  return name.starts_with("rollout-") && name.ends_with(".jsonl");
}

struct Found {
  std::vector<fs::path> files;
  bool complete = true;
};

// The rollout files under `root` (sessions/YYYY/MM/DD/…), links not followed.
Found find_rollouts(const fs::path& root) {
  Found found;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  std::size_t entries = 0;
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (++entries > kMaxEntries) {
      found.complete = false;
      break;
    }
    std::error_code kind_ec;
    if (it->is_regular_file(kind_ec) && !it->is_symlink(kind_ec) &&
        is_rollout_name(it->path().filename().string())) {
      found.files.push_back(it->path());
    }
  }
  if (ec) found.complete = false;
  return found;
}

}  // namespace

namespace {

Result<SessionList> count_codex_sessions(const Context& ctx) {
  const fs::path root = CXA_TRY(codex_dir(ctx)) / "sessions";
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(root, ec))) return SessionList{};

  Found found = find_rollouts(root);
  // Rollout names start with their time, and their folders are dates: by
  // name, descending, the newest sessions are read first.
  std::ranges::sort(found.files, [](const fs::path& a, const fs::path& b) {
    return a.filename() > b.filename();
  });
  const auto started = ctx.clock.steady_now();
  SessionTally tally;
  bool complete = found.complete;
  std::size_t read = 0;
  for (const fs::path& file : found.files) {
    if (read == kMaxFiles || ctx.clock.steady_now() - started > kMaxTime) {
      complete = false;
      break;
    }
    ++read;
    // A file that cannot be read, or whose first line is past the bound, is
    // not a session this count can see.
    const std::optional<std::string> line =
        system::read_first_line(file, kMaxFirstLineBytes).value_or(std::nullopt);
    if (!line) continue;
    if (const auto meta = parse_session_meta(*line)) tally.add(*meta);
  }
  return tally.list(complete);
}

}  // namespace

Result<SessionList> list_codex_sessions(Context& ctx) { return count_codex_sessions(ctx); }

SessionCounter session_counter(const Context& ctx) {
  // A count that cannot start (no home) counts nothing it can vouch for.
  return [&ctx] {
    return count_codex_sessions(ctx).value_or(SessionList{.sessions = {}, .complete = false});
  };
}

}  // namespace cxa::codexconfig
