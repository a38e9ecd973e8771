#include "platform/process.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio/async_result.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/child_exit.hpp"
#include "platform/spawn.hpp"

namespace cxa::platform {
namespace {

using asio::posix::stream_descriptor;

// How often a child's exit is looked for where the system cannot say it.
constexpr std::chrono::milliseconds kExitPollInterval{25};
// Reads of one stream per turn on the loop while the child runs, so a
// chatty child does not keep other waits from their turn.
constexpr int kReadsPerTurn = 16;
// Reads of one stream once the child is gone: what the pipe holds, but not
// the endless output of a grandchild that keeps writing.
constexpr int kReadsAfterExit = 64;

// One child from its start to its exit, on one loop: both output streams
// read as they become readable, the exit noticed on a descriptor (or by
// polling), the time bound on a timer. Every pending wait holds the run, and
// nothing the run holds points back at it, so dropping the waits (the loop
// closing) frees it.
class ChildRun : public std::enable_shared_from_this<ChildRun> {
 public:
  using Done = std::move_only_function<void(ProcessOutput)>;

  ChildRun(const asio::any_io_executor& loop, SpawnedChild child, std::size_t max_output,
           std::function<bool(std::string_view)> stop_when)
      : stop_when_(std::move(stop_when)),
        pid_(child.pid),
        streams_{stream_descriptor(loop), stream_descriptor(loop)},
        exit_fd_(loop),
        poll_timer_(loop),
        deadline_(loop),
        max_output_(max_output) {
    adopt(streams_[0], child.out);
    adopt(streams_[1], child.err);
    system::UniqueFd exit_fd = exit_descriptor(pid_);
    if (exit_fd.valid()) adopt(exit_fd_, exit_fd);
  }

  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // Nobody waits any more: the child is left to run and reaped when it ends.
  ~ChildRun() {
    if (!finished_) reap_in_background(pid_);
  }

  // Starts the waits; `done` gets the output once the child has exited.
  void start(std::chrono::milliseconds timeout, Done done) {
    done_ = std::move(done);
    for (std::size_t i = 0; i < streams_.size(); ++i) watch_stream(i);
    watch_exit();
    deadline_.expires_after(timeout);
    deadline_.async_wait([self = shared_from_this()](const std::error_code& error) {
      if (!error && !self->finished_) self->kill_group(true);
    });
  }

 private:
  // Hands `fd` to the loop. Should the loop refuse it, the descriptor is
  // closed and left unwatched: an unread stream then fills, and a stream
  // that cannot tell the exit leaves it to polling.
  static void adopt(stream_descriptor& stream, system::UniqueFd& fd) {
    std::error_code error;
    stream.assign(fd.get(), error);
    if (!error) fd.release();
  }

  std::string& sink(std::size_t i) { return i == 0 ? output_.out : output_.err; }

  void watch_stream(std::size_t i) {
    if (!streams_[i].is_open()) return;
    streams_[i].async_wait(stream_descriptor::wait_read,
                           [self = shared_from_this(), i](const std::error_code& error) {
                             if (error || self->finished_) return;
                             if (self->read_available(i, kReadsPerTurn)) self->watch_stream(i);
                           });
  }

  // Reads what stream `i` holds, at most `reads` times, keeping up to
  // max_output bytes and dropping the rest; false once the stream has ended.
  bool read_available(std::size_t i, int reads) {
    stream_descriptor& stream = streams_[i];
    for (int read = 0; read < reads && stream.is_open(); ++read) {
      const ssize_t n = ::read(stream.native_handle(), buffer_.data(), buffer_.size());
      if (n > 0) {
        std::string& kept = sink(i);
        const std::size_t room = max_output_ > kept.size() ? max_output_ - kept.size() : 0;
        kept.append(buffer_.data(), std::min(room, static_cast<std::size_t>(n)));
        if (i == 0 && stop_when_ && !finished_ && !output_.stopped && !output_.timed_out &&
            stop_when_(kept)) {
          output_.stopped = true;
          kill_group(false);
        }
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return true;
      } else {
        std::error_code ignored;
        stream.close(ignored);
      }
    }
    return stream.is_open();
  }

  void watch_exit() {
    const auto on_ready = [self = shared_from_this()](const std::error_code& error) {
      if (!error && !self->finished_) self->look_for_exit();
    };
    if (exit_fd_.is_open()) {
      exit_fd_.async_wait(stream_descriptor::wait_read, on_ready);
    } else {
      poll_timer_.expires_after(kExitPollInterval);
      poll_timer_.async_wait(on_ready);
    }
  }

  void look_for_exit() {
    if (const auto status = reap_if_exited(pid_)) {
      finish(*status);
      return;
    }
    // Readable yet not reaped: look again by polling rather than spin on a
    // descriptor that stays readable.
    std::error_code ignored;
    exit_fd_.close(ignored);
    watch_exit();
  }

  // Past the time bound: the whole group goes (a login shell's children
  // too); the exit is then noticed as any other.
  void kill_group(bool timed_out) {
    if (timed_out) output_.timed_out = true;
    if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
  }

  void finish(int exit_status) {
    finished_ = true;
    for (std::size_t i = 0; i < streams_.size(); ++i) read_available(i, kReadsAfterExit);
    output_.exit_status = output_.timed_out || output_.stopped ? -1 : exit_status;
    std::error_code ignored;
    for (stream_descriptor& stream : streams_) stream.close(ignored);
    exit_fd_.close(ignored);
    poll_timer_.cancel();
    deadline_.cancel();
    Done done = std::move(done_);
    done(std::move(output_));
  }

  std::function<bool(std::string_view)> stop_when_;
  pid_t pid_;
  std::array<stream_descriptor, 2> streams_;
  stream_descriptor exit_fd_;
  asio::steady_timer poll_timer_;
  asio::steady_timer deadline_;
  std::size_t max_output_;
  ProcessOutput output_;
  Done done_;
  bool finished_ = false;
  std::array<char, 16384> buffer_{};
};

}  // namespace

Task<Result<ProcessOutput>> run_process(ProcessSpec spec) {
  const asio::any_io_executor loop = co_await asio::this_coro::executor;
  SpawnedChild child = CXA_CO_TRY(spawn_child(spec));
  // The run is made inside the initiation and owned by its waits alone: the
  // suspended coroutine holding it as well would keep both alive for ever
  // once the loop drops them.
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(ProcessOutput)>(
      [&](auto handler) {
        auto run = std::make_shared<ChildRun>(loop, std::move(child), spec.max_output,
                                              std::move(spec.stop_when));
        run->start(spec.timeout, ChildRun::Done(std::move(handler)));
      },
      asio::use_awaitable);
}

}  // namespace cxa::platform
