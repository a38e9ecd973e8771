#include "core/turn_queue.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "core/worker_pool.hpp"

namespace cxa {
namespace {

using namespace std::chrono_literals;

// Each job takes its turn, notes its start, waits on the loop (a timer, so
// the others run meanwhile) and notes its end while still holding the turn.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    const std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
};

Task<void> job(TurnQueue& queue, Journal& journal, std::string name,
               std::chrono::milliseconds hold) {
  const TurnQueue::Turn turn = co_await queue.wait_turn();
  journal.add(name + " starts");
  asio::steady_timer timer(co_await asio::this_coro::executor, hold);
  co_await timer.async_wait(asio::use_awaitable);
  journal.add(name + " ends");
}

// Turns follow arrival order and never overlap, however long each is held:
// the first job, held longest, still finishes before the second starts.
TEST(TurnQueue, TurnsFollowArrivalOrderAndNeverOverlap) {
  TurnQueue queue;
  Journal journal;
  asio::io_context loop(1);
  asio::co_spawn(loop, job(queue, journal, "a", 30ms), asio::detached);
  asio::co_spawn(loop, job(queue, journal, "b", 0ms), asio::detached);
  asio::co_spawn(loop, job(queue, journal, "c", 10ms), asio::detached);
  loop.run();
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"a starts", "a ends", "b starts", "b ends",
                                                     "c starts", "c ends"}));
  EXPECT_FALSE(queue.busy());
}

// Coroutines on different loops, each run by a thread of its own, share one
// queue: no two turns overlap, every job runs, and the queue ends free.
TEST(TurnQueue, CoroutinesOnSeveralLoopsShareOneQueue) {
  TurnQueue queue;
  Journal journal;
  constexpr int kLoops = 4;
  constexpr int kJobsPerLoop = 25;
  std::vector<std::thread> threads;
  for (int l = 0; l < kLoops; ++l) {
    threads.emplace_back([&, l] {
      asio::io_context loop(1);
      for (int j = 0; j < kJobsPerLoop; ++j) {
        asio::co_spawn(loop, job(queue, journal, std::to_string(l) + "/" + std::to_string(j), 0ms),
                       asio::detached);
      }
      loop.run();
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(journal.lines.size(), std::size_t{2 * kLoops * kJobsPerLoop});
  for (std::size_t i = 0; i < journal.lines.size(); i += 2) {
    const std::string& start = journal.lines[i];
    const std::string& end = journal.lines[i + 1];
    ASSERT_TRUE(start.ends_with(" starts")) << start;
    EXPECT_EQ(start.substr(0, start.size() - 7) + " ends", end);
  }
  EXPECT_FALSE(queue.busy());
}

Task<void> hold_and_move(TurnQueue& queue, bool& busy_after_move) {
  TurnQueue::Turn first = co_await queue.wait_turn();
  const TurnQueue::Turn moved = std::move(first);
  busy_after_move = queue.busy();
}

Task<void> take_turn(TurnQueue& queue, bool& ran) {
  const TurnQueue::Turn turn = co_await queue.wait_turn();
  ran = true;
}

// A turn moved to a new holder is released once, by that holder: the next
// waiter runs and the queue ends free.
TEST(TurnQueue, AMovedTurnIsReleasedOnceByItsLastHolder) {
  TurnQueue queue;
  asio::io_context loop(1);
  bool busy_after_move = false;
  bool second_ran = false;
  asio::co_spawn(loop, hold_and_move(queue, busy_after_move), asio::detached);
  asio::co_spawn(loop, take_turn(queue, second_ran), asio::detached);
  loop.run();
  EXPECT_TRUE(busy_after_move);
  EXPECT_TRUE(second_ran);
  EXPECT_FALSE(queue.busy());
}

}  // namespace
}  // namespace cxa
