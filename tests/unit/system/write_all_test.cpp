#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

#include "system/file_io.hpp"
#include "system/unique_fd.hpp"

namespace cxa::system {
namespace {

void ignore_signal(int /*signal*/) {}

// A writer blocked on a full pipe is interrupted again and again by a
// signal whose handler does not restart calls: each interruption is either
// EINTR or a short write, and every byte must still arrive once, in order.
TEST(WriteAll, InterruptedAndShortWritesLoseAndRepeatNothing) {
  struct sigaction quiet {};
  quiet.sa_handler = ignore_signal;
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no SA_RESTART: a blocked write returns
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &saved), 0);

  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe(ends.data()), 0);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  std::string sent(std::size_t{4} << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>((i * 7) % 251);

  std::atomic<bool> writing = true;
  Result<void> written;
  std::thread writer([&] {
    written = write_all(write_end.get(), sent, "pipe");
    write_end.reset();
    writing = false;
  });
  std::string received;
  std::array<char, 4096> buffer{};
  while (true) {
    if (writing) ::pthread_kill(writer.native_handle(), SIGUSR1);
    const ssize_t got = ::read(read_end.get(), buffer.data(), buffer.size());
    if (got <= 0) break;
    received.append(buffer.data(), static_cast<std::size_t>(got));
  }
  writer.join();
  ::sigaction(SIGUSR1, &saved, nullptr);

  ASSERT_TRUE(written) << written.error().display_text();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

}  // namespace
}  // namespace cxa::system
