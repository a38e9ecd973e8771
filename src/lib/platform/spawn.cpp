#include "platform/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace cxa::platform {
namespace {

using system::UniqueFd;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// The read end is non-blocking: the event loop reads what is there and
// waits for more without holding a thread.
Result<Pipe> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return fail(AppError::file_from_errno(errno, "pipe"));
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  const int flags = ::fcntl(pipe.read.get(), F_GETFL);
  if (flags < 0 || ::fcntl(pipe.read.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return fail(AppError::file_from_errno(errno, "pipe"));
  }
  return pipe;
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

// argv for `program` and `args`: pointers into `storage`, ending in null.
std::vector<char*> argument_vector(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// The child's environment: this process's, with `changes` applied (a later
// change of the same name wins).
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    const bool changed =
        std::ranges::any_of(changes, [&](const auto& change) { return change.first == name; });
    if (!changed) entries.emplace_back(text);
  }
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& [name, value] = changes[i];
    const bool overridden =
        std::any_of(changes.begin() + static_cast<std::ptrdiff_t>(i) + 1, changes.end(),
                    [&](const auto& later) { return later.first == name; });
    if (!overridden && value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

Result<pid_t> spawn(const ProcessSpec& spec, const Pipe& out, const Pipe& err) {
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO);
  // Nothing else crosses into the child: descriptors opened without
  // close-on-exec (by a library, say a socket) would otherwise be inherited
  // by an installer or a browser and outlive the transfer they belong to.
#if defined(__APPLE__)
  constexpr short kCloseTheRest = POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
  constexpr short kCloseTheRest = 0;
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
#endif

  SpawnAttributes attributes;
  posix_spawnattr_setflags(attributes.get(),
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | kCloseTheRest);
  posix_spawnattr_setpgroup(attributes.get(), 0);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(attributes.get(), &no_signals);

  const std::string program = spec.program.string();
  std::vector<std::string> arg_storage;
  arg_storage.reserve(spec.args.size() + 1);
  arg_storage.push_back(program);
  arg_storage.insert(arg_storage.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv = argument_vector(arg_storage);

  std::vector<std::string> env_storage;
  std::vector<char*> envp;
  char** env = environ;
  if (!spec.environment.empty()) {
    env_storage = child_environment(spec.environment);
    envp = argument_vector(env_storage);
    env = envp.data();
  }

  pid_t pid = 0;
  // A bare name is looked up in this process's PATH.
  const bool search_path = program.find('/') == std::string::npos;
  const int spawn_error =
      search_path
          ? posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), env)
          : posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), env);
  if (spawn_error != 0) return fail(AppError::file_from_errno(spawn_error, program));
  return pid;
}

}  // namespace

Result<SpawnedChild> spawn_child(const ProcessSpec& spec) {
  Pipe out = CXA_TRY(make_pipe());
  Pipe err = CXA_TRY(make_pipe());
  const pid_t pid = CXA_TRY(spawn(spec, out, err));
  // The write ends close here, so the streams end once the child's (and its
  // children's) copies are gone.
  return SpawnedChild{pid, std::move(out.read), std::move(err.read)};
}

}  // namespace cxa::platform
