/*
 * Runs the Codex command-line program in a controlled environment and turns its output into events
 * the tests can query. `run_codex` starts it in a process group of its own, collects both output
 * streams up to a deadline, then reaps it and clears the group. `codex_exec_args` asks for JSON
 * lines, `parse_codex_events` splits that output into objects, and the `CodexEvents` methods pick
 * messages out of them.
 */
#include "support/codex_cli.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <system_error>

#include "support/socket_util.hpp"
#include "support/test_ca.hpp"

namespace cxa::test {

std::filesystem::path codex_cli_path() {
  // CXA_CODEX_CLI in the environment runs the same tests against another
  // Codex (scripts/codex-cli-version installs one and sets it).
  if (const char* other = std::getenv("CXA_CODEX_CLI"); other != nullptr && *other != '\0') {
    return other;
  }
  return CXA_CODEX_CLI;
}

std::string codex_cli_version() {
  const CodexRun run = run_codex(std::filesystem::temp_directory_path(), {"--version"}, {},
                                 std::chrono::seconds(30));
  std::string text = run.out;
  // The version is what follows the last space, less line ends: "name 1.2.3\n" gives "1.2.3". Text
  // without a space is kept whole, and a run that printed nothing gives an empty string.
  const std::size_t space = text.rfind(' ');
  if (space != std::string::npos) text = text.substr(space + 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

::testing::AssertionResult codex_cli_installed() {
  const std::filesystem::path path = codex_cli_path();
  if (::access(path.c_str(), X_OK) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the pinned Codex CLI is missing at " << path
         << ": run scripts/bootstrap (it installs tests/codex-cli with npm ci), or check "
            "CXA_CODEX_CLI";
}

std::vector<Json> CodexEvents::completed_items(std::string_view type) const {
  std::vector<Json> items;
  for (const Json& event : events) {
    if (event.value("type", "") != "item.completed") continue;
    const Json* item = json_member(event, "item");
    if (item != nullptr && item->is_object() && item->value("type", "") == type) {
      items.push_back(*item);
    }
  }
  return items;
}

std::vector<std::string> CodexEvents::warnings() const {
  std::vector<std::string> messages;
  // These are completed items whose own type is "error", unlike the top-level "error" events that
  // `failures` collects.
  for (const Json& item : completed_items("error")) messages.push_back(item.value("message", ""));
  return messages;
}

std::vector<std::string> CodexEvents::agent_messages() const {
  std::vector<std::string> texts;
  for (const Json& item : completed_items("agent_message")) texts.push_back(item.value("text", ""));
  return texts;
}

std::vector<std::string> CodexEvents::failures() const {
  std::vector<std::string> messages;
  for (const Json& event : events) {
    const std::string type = event.value("type", "");
    if (type == "error") messages.push_back(event.value("message", ""));
    if (type == "turn.failed") {
      const Json* error = json_member(event, "error");
      // A failed turn without an error object still adds an empty message, so the list is not
      // empty when a turn failed.
      messages.push_back(error != nullptr && error->is_object() ? error->value("message", "") : "");
    }
  }
  return messages;
}

CodexEvents parse_codex_events(std::string_view jsonl) {
  CodexEvents parsed;
  std::istringstream lines{std::string(jsonl)};
  for (std::string line; std::getline(lines, line);) {
    // A line that is not JSON parses to a discarded value, which is no object, so stray output is
    // skipped without an exception.
    Json event = Json::parse(line, nullptr, false);
    if (event.is_object()) parsed.events.push_back(std::move(event));
  }
  return parsed;
}

std::vector<std::string> codex_exec_args(const std::filesystem::path& workdir,
                                         const std::string& prompt) {
  return {"exec", "--ephemeral", "--json", "--skip-git-repo-check", "-C", workdir.string(), prompt};
}

namespace {

std::vector<std::string> codex_environment(const std::filesystem::path& home,
                                           const EnvChanges& extra) {
  // Built from nothing, with only PATH inherited, so proxy settings or credentials in the
  // developer's shell do not reach the child unless `extra` brings them.
  std::map<std::string, std::string> variables;
  if (const char* path = std::getenv("PATH")) variables["PATH"] = path;
  variables["HOME"] = home.string();
  variables["NO_PROXY"] = "127.0.0.1,localhost";
  variables["SSL_CERT_FILE"] = test_ca().ca_pem.string();
  variables["CODEX_CA_CERTIFICATE"] = test_ca().ca_pem.string();
  return environment_entries(std::move(variables), extra);
}

// The result points into `texts`, which must stay alive and unchanged until the spawn; the closing
// null marks the end of the array for `posix_spawn`.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Reads both pipes until they close or `deadline`; true when the deadline
// came first.
bool drain(int out_fd, int err_fd, CodexRun& run, std::chrono::steady_clock::time_point deadline) {
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that pipe is full.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[8192];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // `poll` ignores negative descriptors, so this retires one pipe while the other is still
        // read; the loop ends when both are retired.
        fds[i].fd = -1;
      }
    }
  }
  return false;
}

}  // namespace

CodexRun run_codex(const std::filesystem::path& home, const std::vector<std::string>& args,
                   const EnvChanges& extra_env, std::chrono::seconds timeout) {
  CodexRun run;
  if (const auto installed = codex_cli_installed(); !installed) {
    ADD_FAILURE() << installed.message();
    run.err = installed.message();
    return run;
  }
  ignore_sigpipe();
  const std::string program = codex_cli_path().string();
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(argv_text);
  std::vector<std::string> env_text = codex_environment(home, extra_env);
  std::vector<char*> envp = pointers(env_text);

  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original descriptors out of the program. The copies made by `dup2`
  // lose that flag, so it holds the pipes only as its stdout and stderr.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Reading stdin gives end of file at once, so the program cannot wait on the test's terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Zero makes the child's pid the group id too, which is why `kill(-pid)` below reaches it and
  // its descendants in that group.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // `posix_spawn` returns its error number, so that value is thrown here and not `errno`.
    throw std::system_error(spawned, std::generic_category(), "spawn " + program);
  }

  // End of file needs every holder of the write ends to close them, so a background process that
  // inherited them can cause a time-out after the launcher has exited.
  run.timed_out = drain(out_pipe[0], err_pipe[0], run, std::chrono::steady_clock::now() + timeout);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  // The group is Codex's own. After a time-out all of it goes at once; after
  // the launcher's own exit, whatever it left behind goes too.
  if (run.timed_out) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!run.timed_out) ::kill(-pid, SIGKILL);
  // -1 covers both a time-out and death by a signal; `timed_out` tells them apart.
  run.exit_code = (!run.timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace cxa::test
