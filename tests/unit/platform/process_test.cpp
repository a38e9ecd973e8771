#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace cxa::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ProcessSpec shell(std::string script, std::chrono::milliseconds timeout = 10s) {
  return ProcessSpec{.program = "/bin/sh", .args = {"-c", std::move(script)}, .timeout = timeout};
}

// The process ids a script printed, one a line.
std::vector<pid_t> printed_pids(const std::string& out) {
  std::vector<pid_t> pids;
  std::istringstream lines(out);
  for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
  return pids;
}

// Gone, or a zombie that nobody here can reap (its parent was killed too).
bool is_dead(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const auto paren = text.rfind(')');
  return paren != std::string::npos && text.size() > paren + 2 && text[paren + 2] == 'Z';
}

// Waits (with a generous bound) until `condition` holds.
template <class F>
bool eventually(F condition, std::chrono::seconds bound = 10s) {
  const auto until = Clock::now() + bound;
  while (!condition()) {
    if (Clock::now() > until) return false;
    ::usleep(10000);
  }
  return true;
}

std::size_t thread_count() {
  std::size_t threads = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++threads;
  return threads;
}

struct RunCase {
  const char* name;
  ProcessSpec spec;
  int exit_status;
  bool timed_out;
  std::string out;
  std::string err;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunProcessTest : public testing::TestWithParam<RunCase> {};

TEST_P(RunProcessTest, ReportsHowTheChildEnded) {
  const RunCase& c = GetParam();
  const auto output = test::run_task(run_process(c.spec));
  ASSERT_TRUE(output) << output.error().display_text();
  EXPECT_EQ(output->exit_status, c.exit_status);
  EXPECT_EQ(output->timed_out, c.timed_out);
  EXPECT_EQ(output->out, c.out);
  EXPECT_EQ(output->err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunProcessTest,
    testing::Values(RunCase{"BothStreamsCaptured", shell("printf out; printf err >&2"), 0, false,
                            "out", "err"},
                    RunCase{"ExitStatusKept", shell("exit 3"), 3, false, "", ""},
                    RunCase{"StandardInputIsEmpty", shell("cat; echo end"), 0, false, "end\n", ""},
                    RunCase{"KilledBySignal", shell("kill -9 $$"), -1, false, "", ""},
                    RunCase{"OutputPastTheCapDropped",
                            ProcessSpec{.program = "/bin/sh",
                                        .args = {"-c", "printf 0123456789; printf abc >&2"},
                                        .max_output = 4},
                            0, false, "0123", "abc"},
                    // Far more than a pipe holds: the rest is read and dropped, so
                    // the child never blocks on a full pipe and exits in time.
                    RunCase{"OutputFarPastTheCapReadAndDropped",
                            ProcessSpec{.program = "/bin/sh",
                                        .args = {"-c",
                                                 "head -c 3000000 /dev/zero; "
                                                 "head -c 3000000 /dev/zero >&2; exit 7"},
                                        .timeout = 60s,
                                        .max_output = 1000},
                            7, false, std::string(1000, '\0'), std::string(1000, '\0')},
                    // The grandchild holds the pipe open; the time-out kills the whole group.
                    RunCase{"TimeOutKillsTheGroup",
                            ProcessSpec{.program = "/bin/sh",
                                        .args = {"-c", "printf started; sleep 30 & wait"},
                                        .timeout = 300ms},
                            -1, true, "started", ""}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(RunProcess, AMissingProgramIsAnError) {
  const auto output =
      test::run_task(run_process(ProcessSpec{.program = "/nowhere/at/all/tool", .args = {}}));
  ASSERT_FALSE(output);
  EXPECT_TRUE(std::holds_alternative<AppError::File>(output.error().kind()));
}

// A descriptor opened without close-on-exec (as a library may open a socket)
// must not reach the child: an opened installer would keep it alive.
TEST(RunProcess, TheChildInheritsOnlyItsStandardStreams) {
  const test::TempDir dir;
  const int file = ::open((dir.path() / "held").c_str(), O_WRONLY | O_CREAT, 0600);
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(file, 0);
  ASSERT_GE(socket, 0);

  const auto output = test::run_task(run_process(
      shell("for fd in " + std::to_string(file) + " " + std::to_string(socket) +
            "; do if [ -e /proc/$$/fd/$fd ]; then echo inherited $fd; fi; done; echo checked")));
  ::close(file);
  ::close(socket);

  ASSERT_TRUE(output) << output.error().display_text();
  EXPECT_EQ(output->out, "checked\n");
}

// An opener starts a browser that keeps both pipes open for as long as it
// runs; the call ends with the opener, not with the browser.
TEST(RunProcess, AGrandchildHoldingThePipesDoesNotHoldTheCaller) {
  const auto started = Clock::now();
  const auto output =
      test::run_task(run_process(shell("sleep 30 & echo $!; printf gone >&2; exit 0", 60s)));
  const auto took = Clock::now() - started;
  ASSERT_TRUE(output) << output.error().display_text();
  const std::vector<pid_t> grandchild = printed_pids(output->out);
  ASSERT_EQ(grandchild.size(), 1u) << output->out;
  ::kill(grandchild[0], SIGKILL);

  EXPECT_TRUE(output->succeeded());
  EXPECT_EQ(output->err, "gone");
  EXPECT_LT(took, 20s) << "waited for the grandchild";
}

TEST(RunProcess, PastItsBoundTheChildIsKilledWithItsGroupAndReaped) {
  const auto output =
      test::run_task(run_process(shell("echo $$; sleep 30 & echo $!; wait", 300ms)));
  ASSERT_TRUE(output) << output.error().display_text();
  EXPECT_TRUE(output->timed_out);
  EXPECT_EQ(output->exit_status, -1);
  const std::vector<pid_t> pids = printed_pids(output->out);
  ASSERT_EQ(pids.size(), 2u) << output->out;

  errno = 0;
  EXPECT_EQ(::waitpid(pids[0], nullptr, WNOHANG), -1) << "the child was not reaped";
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(eventually([&] { return is_dead(pids[1]); })) << "the grandchild lives on";
}

// Runs `spec` and counts the runs that ended as `expected_out` says.
Task<void> run_counting(ProcessSpec spec, std::string expected_out, int& matched) {
  const auto output = co_await run_process(std::move(spec));
  if (output && output->succeeded() && output->out == expected_out) ++matched;
}

struct Ticks {
  int count = 0;
  Clock::duration worst_delay{};
};

// Ticks every `period` until `done` children have ended, noting how late
// each tick came.
Task<void> tick(std::chrono::milliseconds period, const int& done, int total, Ticks& ticks) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto due = Clock::now();
  while (done < total) {
    due += period;
    timer.expires_at(due);
    co_await timer.async_wait(asio::use_awaitable);
    ++ticks.count;
    ticks.worst_delay = std::max(ticks.worst_delay, Clock::now() - due);
  }
}

TEST(RunProcess, ADozenChildrenWaitTogetherWhileATimerKeepsTicking) {
  constexpr int kChildren = 12;
  asio::io_context loop(1);
  int matched = 0;
  Ticks ticks;
  for (int i = 0; i < kChildren; ++i) {
    asio::co_spawn(loop,
                   run_counting(shell("sleep 1; echo " + std::to_string(i)),
                                std::to_string(i) + "\n", matched),
                   asio::detached);
  }
  asio::co_spawn(loop, tick(20ms, matched, kChildren, ticks), asio::detached);
  const auto started = Clock::now();
  loop.run();

  EXPECT_EQ(matched, kChildren);
  // Bounds against a loop held by a child (a second at a time), not speed
  // targets: one after another the children would take twelve seconds.
  EXPECT_LT(Clock::now() - started, 8s);
  EXPECT_GE(ticks.count, 10);
  EXPECT_LT(ticks.worst_delay, 500ms);
}

Task<void> note_threads_after(std::chrono::milliseconds delay, std::optional<std::size_t>& seen) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
  seen = thread_count();
}

// Waiting children hold no thread: none is started for them, and none sleeps.
TEST(RunProcess, TwentyWaitingChildrenStartNoThread) {
  constexpr int kChildren = 20;
  asio::io_context loop(1);
  int matched = 0;
  for (int i = 0; i < kChildren; ++i) {
    asio::co_spawn(loop, run_counting(shell("sleep 1; echo ok"), "ok\n", matched), asio::detached);
  }
  std::optional<std::size_t> while_waiting;
  asio::co_spawn(loop, note_threads_after(300ms, while_waiting), asio::detached);
  const std::size_t before = thread_count();
  loop.run();

  EXPECT_EQ(matched, kChildren);
  ASSERT_TRUE(while_waiting);
  EXPECT_LE(*while_waiting, before);
}

// The loop closes (the program quits) while a child runs: the coroutine's
// frame and the waits go, the child is left to finish its work and is
// reaped once it has.
TEST(RunProcess, ADroppedWaitLeavesTheChildRunningAndReapsIt) {
  const test::TempDir dir;
  const fs::path pid_file = dir.path() / "pid";
  const fs::path done_file = dir.path() / "done";
  {
    asio::io_context loop(1);
    std::optional<Result<ProcessOutput>> never;
    asio::co_spawn(loop,
                   run_process(shell("echo $$ > '" + pid_file.string() + "'; sleep 1; touch '" +
                                     done_file.string() + "'")),
                   [&](std::exception_ptr, Result<ProcessOutput> output) { never = output; });
    ASSERT_TRUE(eventually([&] {
      loop.run_for(10ms);
      return !test::read_file(pid_file).empty();
    }));
    EXPECT_FALSE(never);
  }
  const pid_t child = std::stoi(test::read_file(pid_file));
  EXPECT_TRUE(eventually([&] { return fs::exists(done_file); })) << "the child was killed";
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(child)); }))
      << "the child was not reaped";
}

}  // namespace
}  // namespace cxa::platform
