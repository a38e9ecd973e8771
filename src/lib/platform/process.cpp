#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "system/unique_fd.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace cxa::platform {
namespace {

using system::UniqueFd;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return fail(AppError::file_from_errno(errno, "pipe"));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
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

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

// argv for `program` and `args`: pointers into `storage`, ending in null.
std::vector<char*> argument_vector(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts the child in its own process group (so that a login shell's
// children die with it), standard input from /dev/null, the two output
// streams into the pipes' write ends and no other descriptor. A bare name is
// looked up in PATH.
Result<pid_t> spawn_child(const ProcessSpec& spec, const Pipe& out, const Pipe& err) {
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

  pid_t pid = 0;
  const bool search_path = program.find('/') == std::string::npos;
  const int spawn_error = search_path ? posix_spawnp(&pid, program.c_str(), actions.get(),
                                                     attributes.get(), argv.data(), environ)
                                      : posix_spawn(&pid, program.c_str(), actions.get(),
                                                    attributes.get(), argv.data(), environ);
  if (spawn_error != 0) return fail(AppError::file_from_errno(spawn_error, program));
  return pid;
}

// Reads the child's two output streams into `out` and `err`, keeping at most
// `max_output` bytes of each and dropping the rest.
class OutputReader {
 public:
  OutputReader(const Pipe& out, const Pipe& err, ProcessOutput& result, std::size_t max_output)
      : fds_{pollfd{out.read.get(), POLLIN, 0}, pollfd{err.read.get(), POLLIN, 0}},
        sinks_{&result.out, &result.err},
        max_output_(max_output) {}

  [[nodiscard]] bool streams_open() const { return open_streams_ > 0; }

  // Waits up to `wait_ms` for output, then reads what is ready once.
  void read_ready(int wait_ms) {
    const int ready = ::poll(fds_.data(), fds_.size(), wait_ms);
    if (ready <= 0) return;
    for (std::size_t i = 0; i < fds_.size(); ++i) {
      if (fds_[i].fd < 0 || fds_[i].revents == 0) continue;
      const ssize_t n = ::read(fds_[i].fd, buffer_.data(), buffer_.size());
      if (n > 0) {
        keep(*sinks_[i], static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds_[i].fd = -1;
        --open_streams_;
      }
    }
  }

  // Reads what is already buffered, without waiting for more: a grandchild
  // that keeps the pipes open (a browser started by an opener) does not hold
  // the caller once the child itself is gone.
  void drain() {
    for (int round = 0; round < 64 && streams_open(); ++round) {
      const int before = open_streams_;
      const std::size_t size_before = sinks_[0]->size() + sinks_[1]->size();
      read_ready(0);
      if (open_streams_ == before && sinks_[0]->size() + sinks_[1]->size() == size_before) break;
    }
  }

 private:
  void keep(std::string& sink, std::size_t n) {
    const std::size_t room = max_output_ > sink.size() ? max_output_ - sink.size() : 0;
    sink.append(buffer_.data(), std::min(room, n));
  }

  std::array<pollfd, 2> fds_;
  std::array<std::string*, 2> sinks_;
  std::size_t max_output_;
  std::array<char, 16384> buffer_{};
  int open_streams_ = 2;
};

// Reads output until the child exits or `deadline` passes; the exit status
// when it exited.
std::optional<int> wait_for_exit(pid_t pid, OutputReader& reader,
                                 std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (reader.streams_open()) {
      reader.read_ready(static_cast<int>(std::min<long long>(left.count(), 50)));
    } else {
      ::usleep(5000);
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
  }
}

// Kills the child with its process group and reaps it.
void kill_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<ProcessOutput> run_process(const ProcessSpec& spec) {
  Pipe out = CXA_TRY(make_pipe());
  Pipe err = CXA_TRY(make_pipe());
  const pid_t pid = CXA_TRY(spawn_child(spec, out, err));
  out.write.reset();
  err.write.reset();

  ProcessOutput result;
  OutputReader reader(out, err, result, spec.max_output);
  const auto status = wait_for_exit(pid, reader, std::chrono::steady_clock::now() + spec.timeout);
  if (!status) {
    result.timed_out = true;
    kill_group(pid);
    result.exit_status = -1;
    return result;
  }
  reader.drain();
  result.exit_status = decode_status(*status);
  return result;
}

}  // namespace cxa::platform
