/*
 * Checks how a dispatcher turns a command name and JSON arguments into an answer. The typed cases
 * go through a fixture whose commands record what they received, which separates a decoding fault
 * from an error the command itself gave. The scheduling cases build their own dispatcher, some
 * with a worker pool and a loop, and hold commands open with a shared future or a timer to see
 * what else can proceed. The last cases throw from command bodies and posted tasks, then read the
 * answer and the captured standard error.
 */
#include "runtime/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/io_loop.hpp"
#include "core/worker_pool.hpp"

namespace cxa {
namespace {

// Records what reached the command, so a case can tell "rejected before the
// command ran" from "ran and answered".
struct Seen {
  // Empty means the command was not entered; false is a value the command received.
  std::optional<bool> enabled;
  std::optional<std::uint16_t> port;
  std::optional<std::vector<std::string>> ids;
};
// bind_command is given plain function pointers here, which carry no state, so the commands find
// their record through this pointer.
Seen* g_seen = nullptr;  // set by the fixture for the typed test commands

Result<Json> proxy_like(Context& /*ctx*/, bool enabled, std::uint16_t port) {
  g_seen->enabled = enabled;
  g_seen->port = port;
  return Json{{"ok", true}};
}

// The list is recorded before it is checked, so an empty one counts as having reached the command
// although the answer is an error. Names are counted as they come: two equal ones give 2.
Result<Json> ids_like(Context& /*ctx*/, std::vector<std::string> ids) {
  g_seen->ids = ids;
  if (ids.empty()) return fail(AppError::user("no_package_selected", "请至少选择一个安装包。"));
  return Json(ids.size());
}

Result<void> nothing(Context& /*ctx*/, std::string /*url*/) { return {}; }

// The dispatcher has no loop and its commands are all main-thread ones, so the cases expect an
// answer before dispatch returns.
class DispatchTest : public testing::Test {
 protected:
  DispatchTest()
      : dispatcher_(ctx_, {
                              {"proxy_like", Placement::main_thread,
                               bind_command("proxy_like", &proxy_like, {"enabled", "port"})},
                              {"ids_like", Placement::main_thread,
                               bind_command("ids_like", &ids_like, {"packageIds"})},
                              {"nothing", Placement::main_thread,
                               bind_command("nothing", &nothing, {"url"})},
                          }) {
    // Set in the body, when seen_ already exists; the destructor clears it so that the pointer
    // does not outlive the fixture.
    g_seen = &seen_;
  }
  ~DispatchTest() override { g_seen = nullptr; }

  // Relies on the answer being given inside dispatch: the callback writes to a local by reference,
  // and has_value is checked right after. Should none come, the case fails but goes on with a
  // default Answer.
  Answer call(std::string_view name, const Json& args) {
    std::optional<Answer> answer;
    EXPECT_TRUE(dispatcher_.dispatch(name, args, [&](Answer a) { answer = std::move(a); }));
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(Answer{});
  }

  // Members are built in declaration order and dispatcher_ takes ctx_, so ctx_ has to come first.
  Context ctx_;
  Dispatcher dispatcher_;
  Seen seen_;
};

struct DecodeCase {
  const char* name;
  const char* command;
  const char* args;
  // True once decoding succeeds, even where the command then answers an error, as with
  // ids_empty_array.
  bool reaches_command;
};

class DecodeTest : public DispatchTest, public testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeTest, RejectsBadArgumentsBeforeTheCommandRuns) {
  const DecodeCase& c = GetParam();
  const Answer answer = call(c.command, Json::parse(c.args));
  const bool ran = seen_.enabled.has_value() || seen_.ids.has_value();
  EXPECT_EQ(ran, c.reaches_command);
  if (!c.reaches_command) {
    EXPECT_EQ(answer.kind, Answer::Kind::bridge_fault);
    // A plain string: the page turns anything without "message" into "unknown".
    EXPECT_TRUE(answer.value.is_string());
  } else {
    EXPECT_NE(answer.kind, Answer::Kind::bridge_fault);
  }
}

// The port has to be a JSON integer from 0 to 65535: 70000 is turned away, not wrapped to 4464,
// and 7890.0 fails on its type although its value is whole. Strings are not converted, and a lone
// string does not stand for a list of one. The lambda names the rows, and GoogleTest needs those
// names to be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeTest,
    testing::Values(
        DecodeCase{"port_fraction", "proxy_like", R"({"enabled":true,"port":7890.5})", false},
        DecodeCase{"port_negative", "proxy_like", R"({"enabled":true,"port":-1})", false},
        DecodeCase{"port_too_big", "proxy_like", R"({"enabled":true,"port":70000})", false},
        DecodeCase{"port_as_string", "proxy_like", R"({"enabled":true,"port":"7890"})", false},
        DecodeCase{"port_float_without_fraction", "proxy_like", R"({"enabled":true,"port":7890.0})",
                   false},
        DecodeCase{"enabled_as_string", "proxy_like", R"({"enabled":"true","port":7890})", false},
        DecodeCase{"enabled_missing", "proxy_like", R"({"port":7890})", false},
        DecodeCase{"port_missing", "proxy_like", R"({"enabled":false})", false},
        DecodeCase{"port_null", "proxy_like", R"({"enabled":false,"port":null})", false},
        DecodeCase{"args_not_object", "proxy_like", R"([true, 7890])", false},
        DecodeCase{"port_zero", "proxy_like", R"({"enabled":true,"port":0})", true},
        DecodeCase{"port_max", "proxy_like", R"({"enabled":false,"port":65535})", true},
        DecodeCase{"extra_keys_ignored", "proxy_like", R"({"enabled":true,"port":1,"x":2})", true},
        DecodeCase{"ids_single_string", "ids_like", R"({"packageIds":"codex-mac-arm64"})", false},
        DecodeCase{"ids_mixed_types", "ids_like", R"({"packageIds":["a",1]})", false},
        DecodeCase{"ids_empty_array", "ids_like", R"({"packageIds":[]})", true},
        DecodeCase{"ids_two", "ids_like", R"({"packageIds":["a","a"]})", true}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, DecodedValuesReachTheCommandUnchanged) {
  const Answer answer = call("proxy_like", Json::parse(R"({"enabled":true,"port":65535})"));
  EXPECT_TRUE(answer.succeeded());
  EXPECT_EQ(seen_.enabled, true);
  // 65535 fills all 16 bits, so a narrower or signed step on the way would show.
  EXPECT_EQ(seen_.port, 65535);
}

TEST_F(DispatchTest, CommandErrorsAnswerAUiErrorObject) {
  const Answer answer = call("ids_like", Json::parse(R"({"packageIds":[]})"));
  ASSERT_EQ(answer.kind, Answer::Kind::error);
  // Comparing the dumped text also fixes the key order and that detail is present as null.
  EXPECT_EQ(answer.value.dump(),
            R"({"code":"no_package_selected","message":"请至少选择一个安装包。","detail":null})");
}

TEST_F(DispatchTest, CommandsWithoutResultAnswerJsonNull) {
  const Answer answer = call("nothing", Json::parse(R"({"url":"x"})"));
  EXPECT_TRUE(answer.succeeded());
  EXPECT_TRUE(answer.value.is_null());
}

// Names match by exact case: Proxy_like is not proxy_like. Where dispatch returns false, the
// responder has to stay uncalled.
TEST_F(DispatchTest, UnknownNamesAreDeclinedWithoutAnAnswer) {
  bool answered = false;
  EXPECT_FALSE(
      dispatcher_.dispatch("Proxy_like", Json::object(), [&](Answer) { answered = true; }));
  EXPECT_FALSE(dispatcher_.dispatch("", Json::object(), [&](Answer) { answered = true; }));
  EXPECT_FALSE(answered);
}

TEST(CommandTable, MainThreadCommandsRunOneAtATimeWhicheverThreadCalls) {
  Context ctx;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  Dispatcher dispatcher(ctx, {{"serial", Placement::main_thread, [&](Context&, const Json&) {
                                 most = std::max(most.load(), ++running);
                                 // Holds the body open so that the other callers arrive while it
                                 // runs; an empty body would seldom overlap even without any
                                 // serialising.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 --running;
                                 return Answer{};
                               }}});
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] { dispatcher.dispatch("serial", Json::object(), [](Answer) {}); });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(most.load(), 1);
}

// Collects answers from whichever thread gives them.
class Answers {
 public:
  // The returned callback keeps a pointer to this object, so Answers has to outlive any dispatch
  // still unanswered. Entries read tag=JSON, such as m=3.
  Responder responder(std::string tag) {
    return [this, tag = std::move(tag)](Answer a) {
      const std::lock_guard lock(mutex_);
      order_.push_back(tag + "=" + a.value.dump());
      changed_.notify_all();
    };
  }
  // The tags in answer order once `count` have come (or after 10 s).
  std::vector<std::string> wait_for(std::size_t count) {
    // The predicate is tested before sleeping, so a count of 0 returns the present list at once.
    // After a timeout the list is shorter than asked, which fails the caller's comparison instead
    // of hanging the run.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return order_.size() >= count; });
    return order_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> order_;
};

// Suspends the calling coroutine for `delay` on its own loop.
Task<void> sleep_on_loop(std::chrono::milliseconds delay) {
  // The timer takes the coroutine's own executor and lives in its frame, so the thread is given
  // back during the wait instead of being blocked.
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
}

// With the loop, the caller (the window's main loop) is free at once even
// while a main-thread command waits; the calls still run one at a time, in
// the order they arrived, whether they block a worker or suspend on the loop.
TEST(CommandTable, MainThreadCommandsOnTheLoopLeaveTheCallerFreeAndKeepTheirOrder) {
  // With two workers a second command could start, so a lone worker cannot be what keeps the
  // order.
  WorkerPool pool(2);
  IoLoop loop;
  Context ctx;
  ctx.pool = &pool;
  std::promise<void> release;
  // Several calls of the same command wait on this, which a shared future allows; once it is
  // released, later calls pass straight through.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  // One command occupies a thread and the other waits on a timer; both echo their arguments, so an
  // answer carries the number of its call.
  Dispatcher dispatcher(ctx,
                        {{"blocks", Placement::main_thread,
                          [&, released](Context&, const Json& args) {
                            most = std::max(most.load(), ++running);
                            released.wait();
                            --running;
                            return Answer{Answer::Kind::ok, args};
                          }},
                         {"suspends", Placement::main_thread,
                          AsyncCommandBody([&](Context&, Json args) -> Task<Answer> {
                            most = std::max(most.load(), ++running);
                            co_await sleep_on_loop(std::chrono::milliseconds(30));
                            --running;
                            co_return Answer{Answer::Kind::ok, std::move(args)};
                          })}},
                        &loop.context());
  Answers answers;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(
        dispatcher.dispatch(i % 2 == 0 ? "blocks" : "suspends", Json(i), answers.responder("m")));
  }
  // Every dispatch has returned while the first command still waits.
  EXPECT_TRUE(answers.wait_for(0).empty());
  release.set_value();
  EXPECT_EQ(answers.wait_for(6),
            (std::vector<std::string>{"m=0", "m=1", "m=2", "m=3", "m=4", "m=5"}));
  EXPECT_EQ(most.load(), 1);
  // Shut down while answers and the counters still exist, since bodies and responders refer to
  // them.
  loop.stop();
  pool.join();
}

// A command that waits holds no thread: with one worker and the loop, a
// dozen waiting commands of either placement leave a quick pool command
// free to answer first.
TEST(CommandTable, WaitingCommandsHoldNoThread) {
  // With one worker, a waiting command that kept it would leave quick queued behind.
  WorkerPool pool(1);
  IoLoop loop;
  Context ctx;
  ctx.pool = &pool;
  const auto waits = AsyncCommandBody([](Context&, Json) -> Task<Answer> {
    co_await sleep_on_loop(std::chrono::milliseconds(300));
    co_return Answer{Answer::Kind::ok, Json("waited")};
  });
  Dispatcher dispatcher(ctx,
                        {{"waits_pool", Placement::worker_pool, waits},
                         {"waits_main", Placement::main_thread, waits},
                         {"quick", Placement::worker_pool,
                          [](Context&, const Json&) {
                            return Answer{Answer::Kind::ok, Json("quick")};
                          }}},
                        &loop.context());
  Answers answers;
  // Six go to each placement. The main-thread ones take turns, so the last is due after about 6 x
  // 300 ms = 1.8 s, well inside the 10 s of wait_for.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(dispatcher.dispatch(i % 2 == 0 ? "waits_pool" : "waits_main", Json::object(),
                                    answers.responder("w")));
  }
  ASSERT_TRUE(dispatcher.dispatch("quick", Json::object(), answers.responder("q")));
  const std::vector<std::string> order = answers.wait_for(13);
  ASSERT_EQ(order.size(), 13U);
  EXPECT_EQ(order.front(), R"(q="quick")");
  loop.stop();
  pool.join();
}

TEST(CommandTable, PoolCommandsAnswerFromAWorkerWhileTheCallerGoesOn) {
  WorkerPool pool(2);
  Context ctx;
  ctx.pool = &pool;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // No loop is passed, so the answer of quick has to be there when its dispatch returns; the test
  // checks it without waiting.
  Dispatcher dispatcher(ctx, {{"blocking", Placement::worker_pool,
                               [released](Context&, const Json&) {
                                 released.wait();
                                 return Answer{Answer::Kind::ok, Json("done")};
                               }},
                              {"quick", Placement::main_thread, [](Context&, const Json&) {
                                 return Answer{Answer::Kind::ok, Json("quick")};
                               }}});
  std::promise<Answer> slow_answer;
  std::atomic<std::thread::id> answered_on{};
  ASSERT_TRUE(dispatcher.dispatch("blocking", Json::object(), [&](Answer a) {
    // Stored before set_value, so the test thread, which waits on the future, is sure to see it.
    answered_on = std::this_thread::get_id();
    slow_answer.set_value(std::move(a));
  }));
  // The pool command is still blocked, yet a main-thread command answers.
  std::optional<Answer> quick;
  ASSERT_TRUE(dispatcher.dispatch("quick", Json::object(), [&](Answer a) { quick = a; }));
  ASSERT_TRUE(quick.has_value());
  EXPECT_EQ(quick->value, "quick");
  release.set_value();
  const Answer slow = slow_answer.get_future().get();
  EXPECT_EQ(slow.value, "done");
  EXPECT_NE(answered_on.load(), std::this_thread::get_id());
  pool.join();
}

}  // namespace
}  // namespace cxa

namespace cxa {
namespace {

// Commands that break the errors-as-values rule anyway. None of them may end
// the process: each answers an internal error, with the exception's text
// redacted as every detail is, and leaves one line on standard error.
TEST(CommandBoundary, AnExceptionFromACommandAnswersAnInternalErrorOnEitherPlacement) {
  // detail is the text expected after redaction. The last row throws an int, which a handler for
  // std::exception would not catch.
  const struct {
    const char* what;
    std::function<void()> raise;
    std::optional<std::string> detail;
  } throwers[] = {
      {"a library's error with a token in its text",
       [] { throw std::runtime_error("bad key sk-abcdefghijklmnopqrstuvwxyz0123 here"); },
       "bad key [已脱敏] here"},
      {"out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {"not an exception class", [] { throw 42; }, "an exception of unknown type"},
  };
  // The loops give 2 x 2 x 2 x 3 = 24 runs, each with a fresh pool, loop and dispatcher.
  for (const Placement placement : {Placement::main_thread, Placement::worker_pool}) {
    for (const bool waits : {false, true}) {
      for (const bool with_loop : {false, true}) {
        for (const auto& thrower : throwers) {
          SCOPED_TRACE(std::string(thrower.what) +
                       (placement == Placement::main_thread ? " (main thread" : " (pool") +
                       (waits ? ", after a wait" : "") + (with_loop ? ", on the loop)" : ")"));
          WorkerPool pool(1);
          IoLoop loop;
          Context ctx;
          ctx.pool = &pool;
          CommandBody sync_body = [&](Context&, const Json&) -> Answer {
            thrower.raise();
            return Answer{};
          };
          // The wait comes first so that the throw happens after the coroutine has been resumed,
          // not while it is being started.
          AsyncCommandBody async_body = [&](Context&, Json) -> Task<Answer> {
            co_await sleep_on_loop(std::chrono::milliseconds(1));
            thrower.raise();
            co_return Answer{};
          };
          // The two body types differ, so each arm is converted to the type of Command::body to
          // give the conditional a single type. With a null loop, a coroutine body still has to be
          // answered.
          Dispatcher dispatcher(
              ctx,
              {{"throws", placement,
                waits ? decltype(Command::body)(async_body) : decltype(Command::body)(sync_body)}},
              with_loop ? &loop.context() : nullptr);
          testing::internal::CaptureStderr();
          std::promise<Answer> answered;
          ASSERT_TRUE(dispatcher.dispatch("throws", Json::object(),
                                          [&](Answer a) { answered.set_value(std::move(a)); }));
          const Answer answer = answered.get_future().get();
          // The loop and the pool are shut down before the log is read, so that a line written
          // after the answer is not missed.
          loop.stop();
          pool.join();
          const std::string log = testing::internal::GetCapturedStderr();
          ASSERT_EQ(answer.kind, Answer::Kind::error);
          EXPECT_EQ(answer.value, Json(UiError{"internal_error", "程序内部出错，操作没有完成。",
                                               thrower.detail}));
          EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
          EXPECT_NE(log.find("command throws"), std::string::npos) << log;
          EXPECT_EQ(log.find("sk-abcdefghijklmnopqrstuvwxyz0123"), std::string::npos) << log;
        }
      }
    }
  }
}

TEST(CommandBoundary, APostedTaskThatThrowsIsLoggedAndThePoolCarriesOn) {
  // Work posted with nobody waiting for an answer; the one thread goes on to
  // the next task.
  WorkerPool pool(1);
  testing::internal::CaptureStderr();
  std::promise<void> later_ran;
  // Were the only worker to end with this exception, the next task would not run and the wait
  // below would not return.
  pool.post([] { throw std::logic_error("watch broke"); });
  pool.post([&] { later_ran.set_value(); });
  later_ran.get_future().wait();
  pool.join();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("watch broke"), std::string::npos) << log;
}

}  // namespace
}  // namespace cxa
