/*
 * Prepares what tests need to run the program's code in-process or as a child process. TestContext
 * wires settings, temporary folders, an event recorder and an optional worker pool into one ctx;
 * the recorder's sink appends under a mutex and tests read copies back. run_dev_tool starts the
 * developer tool instead, with a merged environment, and collects both output streams through
 * pipes until they close or time runs out. DevToolRun then parses that text as JSON.
 */
#include "support/test_context.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/identity.hpp"
#include "support/socket_util.hpp"
#include "support/test_ca.hpp"

extern char** environ;

namespace cxa::test {

Settings test_settings(const std::string& server_base_url) {
  Settings s;
  s.deepseek_api_base_url = server_base_url + "/";
  s.deepseek_setup_script_url = server_base_url + "/api-docs/codex-deepseek-setup.sh";
  s.deepseek_console_url = server_base_url + "/";
  s.deepseek_docs_url = server_base_url + "/zh-cn/quick_start/agent_integrations/codex/";
  s.newapi_base_url = server_base_url;
  s.newapi_docs_url = server_base_url + "/docs";
  s.package_server_base_url = server_base_url;
  s.codex_package_mirror_url = server_base_url + "/latest/mac-arm64";
  s.allowed_hosts = {"127.0.0.1"};
  s.extra_ca_file = test_ca().ca_pem;
  return s;
}

Json settings_to_dev_json(const Settings& settings) {
  Json doc = Json::object();
  doc["deepseekApiBaseUrl"] = settings.deepseek_api_base_url;
  doc["deepseekSetupScriptUrl"] = settings.deepseek_setup_script_url;
  doc["deepseekConsoleUrl"] = settings.deepseek_console_url;
  doc["deepseekDocsUrl"] = settings.deepseek_docs_url;
  doc["newApiBaseUrl"] = settings.newapi_base_url;
  doc["newApiDocsUrl"] = settings.newapi_docs_url;
  doc["packageServerBaseUrl"] = settings.package_server_base_url;
  doc["codexPackageMirrorUrl"] = settings.codex_package_mirror_url;
  doc["allowedHosts"] = settings.allowed_hosts;
  // The one key that is left out when its setting has no value.
  if (settings.extra_ca_file) doc["extraCaFile"] = settings.extra_ca_file->string();
  doc["apiTimeoutMs"] = settings.api_timeout.count();
  doc["homeLockWaitMs"] = settings.home_lock_wait.count();
  doc["downloadStallMs"] = settings.download_stall.count();
  doc["liveTestIdleMs"] = settings.live_test_idle.count();
  doc["liveTestTotalMs"] = settings.live_test_total.count();
  return doc;
}

void write_settings_file(const std::filesystem::path& file, const Settings& settings) {
  std::ofstream out(file, std::ios::trunc);
  out << settings_to_dev_json(settings).dump(2) << "\n";
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

EventSink EventRecorder::sink() {
  // The lambda captures this, so the recorder must outlive every copy of the sink. The name is
  // copied into a string because the view may not outlive the call.
  return [this](std::string_view name, const Json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), payload});
  };
}

// Returns a copy taken under the lock, so a test can walk through it while other threads keep
// emitting.
std::vector<RecordedEvent> EventRecorder::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<Json> EventRecorder::payloads(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<Json> found;
  for (const RecordedEvent& event : events_) {
    if (event.name == name) found.push_back(event.payload);
  }
  return found;
}

void EventRecorder::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

// home is the first member, so HOME and the XDG variables already point into the temporary folder
// when the other members and this body run.
TestContext::TestContext(const std::string& server_base_url, TestContextOptions options) {
  ctx.settings = test_settings(server_base_url);
  ctx.target = options.macos_target ? macos_arm64_target() : compiled_target();
  // Copied so that the callback holds its own path and no reference to this object.
  const std::filesystem::path home_path = home.home();
  ctx.home_dir = [home_path] { return std::optional(home_path); };
  std::filesystem::path app_data = home.data_home() / std::string(kAppIdentifier);
  // The tools folder alone selects the macOS platform forms; macos_target above only changes the
  // reported target, so either works without the other. Here app data moves from .local/share to
  // Library/Application Support under the home.
  if (options.macos_bin_dir) {
    ctx.platform.flavor = platform::Flavor::macos;
    ctx.platform.bin_dir = options.macos_bin_dir;
    ctx.platform.applications_root = options.applications_root.value_or(home.root() / "system");
    app_data = home_path / "Library" / "Application Support" / std::string(kAppIdentifier);
  } else {
    ctx.platform.flavor = platform::Flavor::linux_desktop;
  }
  ctx.app_data_dir = [app_data] { return std::optional(app_data); };
  ctx.emit = events.sink();
  if (options.pool_threads > 0) {
    pool = std::make_unique<WorkerPool>(options.pool_threads);
    // ctx only borrows the pool; the unique_ptr keeps ownership.
    ctx.pool = pool.get();
  }
}

TestContext::~TestContext() {
  // Tasks still queued may use ctx; let them finish before anything goes.
  if (pool) pool->join();
}

Json DevToolRun::answer() const { return Json::parse(out, nullptr, false); }

std::vector<Json> DevToolRun::events() const {
  std::vector<Json> found;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    // A line that is not JSON gives a discarded value, which is no object, so plain log lines are
    // skipped and nothing is thrown.
    Json parsed = Json::parse(line, nullptr, false);
    if (parsed.is_object() && parsed.contains("event")) found.push_back(std::move(parsed));
  }
  return found;
}

std::filesystem::path dev_tool_path() {
  return std::filesystem::path(CXA_BIN_DIR) / "codex-assistant-dev";
}

namespace {

std::vector<std::string> changed_environment(const EnvChanges& changes) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    // Splits at the first equals sign, so a value may contain more of them: "A=b=c" gives the name
    // "A" and the value "b=c".
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  return environment_entries(std::move(variables), changes);
}

}  // namespace

// Changes apply in order, so the last one for a name wins. For example, {A: 1, B: 2} with B
// removed and C set to 3 gives "A=1", "C=3"; the map keeps the result sorted by name.
std::vector<std::string> environment_entries(std::map<std::string, std::string> variables,
                                             const EnvChanges& changes) {
  for (const auto& [name, value] : changes) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> result;
  result.reserve(variables.size());
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

// Both pipes are read in one poll loop, because a child blocked on a full pipe for one stream
// could never finish the other.
DevToolRun run_dev_tool(const std::vector<std::string>& args, const EnvChanges& env,
                        int timeout_seconds) {
  ignore_sigpipe();
  const std::string program = dev_tool_path().string();
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers refer into argv_text, which must stay unchanged until the spawn; envp depends
  // on env_text in the same way. Both arrays end with a null pointer, as posix_spawn requires.
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = changed_environment(env);
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec, but the duplicates made on 1 and 2 are not, so the child
  // keeps just those.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The parent's write ends are closed next: while one stays open, reading would never reach end
  // of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // posix_spawn returns the error number, so errno is not used here.
    throw std::system_error(spawned, std::generic_category(), "spawn " + program);
  }

  DevToolRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  bool killed = false;
  // A finished stream has its fd set to -1, which poll ignores; the loop ends when both are
  // finished.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !killed) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    // left is above zero unless the child has been killed, so poll never gets a negative time-out,
    // which would wait forever. After a kill, up to one second is allowed for output still in the
    // pipes.
    const int ready = ::poll(fds, 2, killed ? 1000 : static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a hang-up arrives as POLLHUP, and the read then returns
      // 0 and closes this end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[8192];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    // After a kill, descendants may still hold the pipes: stop reading.
    if (killed) break;
  }
  // Closes what is still open when the loop was left early, after a kill or a poll error.
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Passing the deadline gives -1 even if the child exited by itself just before the kill.
  run.exit_code = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace cxa::test
