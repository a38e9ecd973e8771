#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/async.hpp"
#include "core/worker_pool.hpp"
#include "support/run_task.hpp"

namespace cxa {
namespace {

// A step's value, and its exception, come back to the calling coroutine.
TEST(OnPool, TheStepsValueAndExceptionComeBackToTheCaller) {
  WorkerPool pool(2);
  EXPECT_EQ(test::run_task(on_pool(&pool, [] { return std::string("from the pool"); })),
            "from the pool");
  EXPECT_THROW(test::run_task(on_pool(&pool, []() -> int { throw std::runtime_error("step"); })),
               std::runtime_error);
  EXPECT_EQ(test::run_task(on_pool(nullptr, [] { return 7; })), 7);
}

// A loop of its own, run to its end around one pool step, is destroyed as
// soon as it returns: the step must be done with the loop by then (it still
// wakes the loop after handing its value over). The thread sanitizer build
// reports a step that is not; many rounds give the narrow window its chance.
TEST(OnPool, ALoopRunAroundAStepOutlivesTheStepsPostBack) {
  WorkerPool pool(2);
  int total = 0;
  for (int round = 0; round < 5000; ++round) {
    total += test::run_task(on_pool(&pool, [round] { return round % 2; }));
  }
  EXPECT_EQ(total, 2500);
}

}  // namespace
}  // namespace cxa
