#include "app/early_calls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.hpp"

namespace cxa::app {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Stands in for the dispatcher: remembers each started call's responder, so
// a case decides when (and whether) each answer comes.
class FakeStart {
 public:
  explicit FakeStart(std::vector<std::string> known) : known_(std::move(known)) {}

  EarlyCalls::Start start() {
    return [this](std::string_view name, const Json& args, Responder respond) {
      started_.push_back({std::string(name), args});
      if (std::ranges::find(known_, name) == known_.end()) return false;
      responders_[std::string(name)] = std::move(respond);
      return true;
    };
  }

  void answer(const std::string& name, const Json& value) {
    responders_.at(name)(Answer{Answer::Kind::ok, value});
  }

  struct Started {
    std::string name;
    Json args;
  };
  std::vector<Started> started_;

 private:
  std::vector<std::string> known_;
  std::map<std::string, Responder> responders_;
};

constexpr std::string_view kNames[] = {"status", "config"};

struct Harness {
  FakeStart fake{{"status", "config"}};
  Clock::time_point now = Clock::time_point{} + seconds(100);
  EarlyCalls early{fake.start(), kNames, seconds(10), [this] { return now; }};

  // The page's call: what it was answered with (if it was), and whether the
  // early calls took it at all.
  struct PageCall {
    bool taken = false;
    std::optional<Json> answered;
  };
  std::shared_ptr<PageCall> call(std::string_view name, const Json& args = Json::object()) {
    auto page = std::make_shared<PageCall>();
    Responder respond = [page](const Answer& a) { page->answered = a.value; };
    page->taken = early.take(name, args, respond);
    // A call not taken keeps its responder, for the dispatcher.
    EXPECT_EQ(static_cast<bool>(respond), !page->taken);
    return page;
  }
};

TEST(EarlyCalls, StartsEveryCallWithNoArguments) {
  Harness h;
  ASSERT_EQ(h.fake.started_.size(), 2U);
  for (const auto& started : h.fake.started_)
    EXPECT_EQ(started.args, Json::object()) << started.name;
}

TEST(EarlyCalls, NamesItsCallsInOrderWhateverTheyAnswered) {
  Harness h;
  h.fake.answer("config", "early config");
  h.call("status");
  EXPECT_EQ(h.early.names(), (std::vector<std::string>{"status", "config"}));
}

TEST(EarlyCalls, AnswersThePagesFirstCallOfEachNameOnce) {
  Harness h;
  h.fake.answer("status", "early status");
  const auto first = h.call("status");
  EXPECT_TRUE(first->taken);
  EXPECT_EQ(first->answered, Json("early status"));
  // The second call of the name runs as usual.
  const auto second = h.call("status");
  EXPECT_FALSE(second->taken);
  EXPECT_FALSE(second->answered);
}

TEST(EarlyCalls, APageCallTakenBeforeTheAnswerGetsItWhenItComes) {
  Harness h;
  const auto page = h.call("config");
  EXPECT_TRUE(page->taken);
  EXPECT_FALSE(page->answered);
  h.fake.answer("config", Json{{"model", "x"}});
  EXPECT_EQ(page->answered, (Json{{"model", "x"}}));
}

TEST(EarlyCalls, LeavesEveryOtherCallToTheDispatcher) {
  struct Case {
    const char* why;
    const char* name;
    Json args;
  };
  const Case cases[] = {
      {"a call with arguments is not the early one", "status", Json{{"token", "t"}}},
      {"a name that was not started early", "write_config", Json::object()},
      {"arguments that are not an object", "status", Json::array({1})},
  };
  for (const auto& c : cases) {
    Harness h;
    h.fake.answer("status", "early");
    const auto page = h.call(c.name, c.args);
    EXPECT_FALSE(page->taken) << c.why;
    EXPECT_FALSE(page->answered) << c.why;
  }
}

TEST(EarlyCalls, NoAnswerIsHandedOutPastItsLifetime) {
  Harness h;
  h.fake.answer("status", "old");
  const auto waiting = h.call("config");  // taken in time; its answer still counts
  h.now += seconds(10);
  EXPECT_FALSE(h.call("status")->taken);
  h.fake.answer("config", "late but asked for");
  EXPECT_EQ(waiting->answered, Json("late but asked for"));
}

TEST(EarlyCalls, ANameTheDispatcherDoesNotKnowIsNeverTaken) {
  FakeStart fake{{"status"}};
  EarlyCalls early(fake.start(), kNames, seconds(10));
  Responder respond = [](const Answer&) {};
  EXPECT_FALSE(early.take("config", Json::object(), respond));
  EXPECT_TRUE(static_cast<bool>(respond));
}

TEST(EarlyCalls, AnAnswerAfterTheObjectIsGoneIsDropped) {
  FakeStart fake{{"status", "config"}};
  { EarlyCalls early(fake.start(), kNames, seconds(10)); }
  fake.answer("status", "nobody asked");  // must not touch freed memory (ASan)
}

TEST(EarlyCalls, AnswersFromAnotherThreadMeetPageCallsOnce) {
  // Answers arrive on a worker while the page's calls come in: each page
  // call gets exactly one answer, whichever side comes first.
  for (int round = 0; round < 50; ++round) {
    Harness h;
    std::thread answers([&] {
      h.fake.answer("status", "s");
      h.fake.answer("config", "c");
    });
    const auto status = h.call("status");
    const auto config = h.call("config");
    answers.join();
    EXPECT_EQ(status->answered, Json("s"));
    EXPECT_EQ(config->answered, Json("c"));
  }
}

TEST(EarlyCalls, TheFirstRefreshsCommandsAreReadsInTheTable) {
  install::SessionStore session;
  codexconfig::SessionIndex sessions;
  const auto table = command_table(session, sessions);
  for (const std::string_view name : kFirstRefreshCommands) {
    const auto found =
        std::ranges::find_if(table, [&](const Command& c) { return c.name == name; });
    EXPECT_NE(found, table.end()) << name;
    EXPECT_FALSE(name.starts_with("write_") || name.starts_with("open_") ||
                 name.starts_with("download_") || name.starts_with("restore_") ||
                 name.starts_with("fix_"))
        << name << " changes something: it must not run before the page asks";
  }
}

std::string page_source(const char* relative) {
  std::ifstream file(std::filesystem::path(CXA_SOURCE_DIR) / relative);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The page's first refresh (readEverything) must call exactly these: a read
// it no longer makes would run at every start for nothing, and one it adds
// would wait for the page as before.
TEST(EarlyCalls, ThePageStartsItsRefreshWithTheseCalls) {
  const std::string refresh = page_source("web/src/app/refresh.ts");
  // The page's method for each command, from the contract it is generated from.
  const std::string methods = page_source("web/src/api/contract.gen.ts");
  const auto body_at = refresh.find("function readEverything");
  ASSERT_NE(body_at, std::string::npos);
  const std::string body = refresh.substr(body_at, refresh.find("\n}", body_at) - body_at);

  std::vector<std::string> called;
  const std::regex api_call(R"(api\.(\w+)\(\))");
  for (std::sregex_iterator it(body.begin(), body.end(), api_call), end; it != end; ++it) {
    const std::regex method("\\b" + (*it)[1].str() + R"(: \['(\w+)', \[\]\])");
    std::smatch command;
    ASSERT_TRUE(std::regex_search(methods, command, method)) << (*it)[1];
    called.push_back(command[1]);
  }
  std::vector<std::string> early(std::begin(kFirstRefreshCommands),
                                 std::end(kFirstRefreshCommands));
  std::ranges::sort(called);
  std::ranges::sort(early);
  EXPECT_EQ(called, early);
}

}  // namespace
}  // namespace cxa::app
