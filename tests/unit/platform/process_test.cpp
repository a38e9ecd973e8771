#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "support/temp_dir.hpp"

namespace cxa::platform {
namespace {

using namespace std::chrono_literals;

ProcessSpec shell(std::string script) {
  return ProcessSpec{.program = "/bin/sh", .args = {"-c", std::move(script)}};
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
  const auto output = run_process(c.spec);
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
                    // The grandchild holds the pipe open; the time-out kills the whole group.
                    RunCase{"TimeOutKillsTheGroup",
                            ProcessSpec{.program = "/bin/sh",
                                        .args = {"-c", "printf started; sleep 30 & wait"},
                                        .timeout = 300ms},
                            -1, true, "started", ""}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(RunProcess, AMissingProgramIsAnError) {
  const auto output = run_process(ProcessSpec{.program = "/nowhere/at/all/tool", .args = {}});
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

  const auto output = run_process(
      shell("for fd in " + std::to_string(file) + " " + std::to_string(socket) +
            "; do if [ -e /proc/$$/fd/$fd ]; then echo inherited $fd; fi; done; echo checked"));
  ::close(file);
  ::close(socket);

  ASSERT_TRUE(output) << output.error().display_text();
  EXPECT_EQ(output->out, "checked\n");
}

}  // namespace
}  // namespace cxa::platform
