// The session count over a Codex home with years of sessions (20,000
// rollout files by default; CXA_BENCH_SESSIONS sets another number), the
// files in the page cache as they are right after being written:
//   FirstCount   a fresh index: every rollout file's first line read
//   CountAgain   the index of a previous count: nothing changed, nothing read
//   ListAgain    list_codex_sessions with a warm index (the count, config.toml
//                and the latest sessions' heads)
#include "codexconfig/session_count.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/session_rollouts.hpp"
#include "codexconfig/commands.hpp"
#include "support/test_context.hpp"

namespace {

namespace codexconfig = cxa::codexconfig;

int session_files() {
  const char* wanted = std::getenv("CXA_BENCH_SESSIONS");
  return wanted != nullptr ? std::atoi(wanted) : 20'000;
}

// One home for every benchmark of the run, written once and removed at exit.
cxa::test::TestContext& home_with_sessions() {
  static cxa::test::TestContext t("https://127.0.0.1:9");
  static const bool written = [] {
    cxa::bench::write_rollouts(t.home.codex_home(), session_files());
    cxa::test::write_file(t.home.codex_home() / "config.toml",
                          "model = \"gpt-5.5\"\nmodel_provider = \"newapi\"\n");
    return true;
  }();
  (void)written;
  return t;
}

void check_whole(benchmark::State& state, const codexconfig::SessionList& list) {
  int counted = 0;
  for (const auto& group : list.sessions) counted += group.count;
  if (!list.complete || counted != session_files()) state.SkipWithError("the count is not whole");
  state.counters["sessions"] = counted;
}

void FirstCount(benchmark::State& state) {
  auto& t = home_with_sessions();
  for (auto _ : state) {
    codexconfig::SessionIndex index;
    const auto list = codexconfig::tally_codex_sessions(t.ctx, index);
    if (!list) {
      state.SkipWithError("the count failed");
      return;
    }
    check_whole(state, *list);
  }
}
BENCHMARK(FirstCount)->Unit(benchmark::kMillisecond)->Iterations(3);

void CountAgain(benchmark::State& state) {
  auto& t = home_with_sessions();
  codexconfig::SessionIndex index;
  (void)codexconfig::tally_codex_sessions(t.ctx, index);
  for (auto _ : state) {
    const auto list = codexconfig::tally_codex_sessions(t.ctx, index);
    if (!list) {
      state.SkipWithError("the count failed");
      return;
    }
    check_whole(state, *list);
  }
}
BENCHMARK(CountAgain)->Unit(benchmark::kMillisecond)->Iterations(10);

void ListAgain(benchmark::State& state) {
  auto& t = home_with_sessions();
  codexconfig::SessionIndex index;
  (void)codexconfig::list_codex_sessions(t.ctx, index);
  for (auto _ : state) {
    const auto overview = codexconfig::list_codex_sessions(t.ctx, index);
    if (!overview || overview->others.empty()) {
      state.SkipWithError("the list failed");
      return;
    }
  }
}
BENCHMARK(ListAgain)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
