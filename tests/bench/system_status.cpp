// get_system_status on a fake Mac with the five services on loopback HTTPS:
// what the install page waits for on every refresh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "inspect/commands.hpp"
#include "install/catalogue.hpp"
#include "install/commands.hpp"
#include "support/fake_programs.hpp"
#include "support/https_server.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace {

using namespace std::chrono_literals;
namespace test = cxa::test;

const char* const kServicePaths[] = {"/", "/api-docs/codex-deepseek-setup.sh", "/api/status",
                                     "/latest/mac-arm64"};

// sw_vers, a login shell that finds codex, and codex itself, as fakes.
struct FakeMac {
  test::HttpsServer server;
  test::TestContext t{server.base_url()};
  test::FakeBin bin{t.home.root() / "bin"};

  FakeMac() {
    t.ctx.target = cxa::macos_arm64_target();
    t.ctx.platform.flavor = cxa::platform::Flavor::macos;
    t.ctx.platform.bin_dir = bin.dir();
    t.ctx.platform.applications_root = t.home.root() / "system";
    bin.add("sw_vers", {.out = "14.5\n"});
    const auto codex = test::FakeBin(t.home.root() / "npm/bin").add("codex", {.out = "codex 1\n"});
    bin.add("zsh", {.out = codex.string() + "\n"});
  }
};

void BM_SystemStatusAllServicesAnswer(benchmark::State& state) {
  FakeMac mac;
  for (const char* path : kServicePaths) mac.server.route(path, test::Reply::text(200, "ok"));
  for (auto _ : state) {
    auto status = cxa::test::run_task(cxa::inspect::get_system_status(mac.t.ctx));
    if (!status) state.SkipWithError(status.error().display_text().c_str());
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_SystemStatusAllServicesAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the NewAPI relay accepting the request and never answering:
// the call costs one 12-second check bound more, not more than that.
void BM_SystemStatusOneServiceSilent(benchmark::State& state) {
  FakeMac mac;
  for (const char* path : kServicePaths) mac.server.route(path, test::Reply::text(200, "ok"));
  mac.server.route("/api/status", test::Reply{.silent = true});
  for (auto _ : state) {
    auto status = cxa::test::run_task(cxa::inspect::get_system_status(mac.t.ctx));
    if (!status || status->network_checks[3].reachable) state.SkipWithError("NewAPI answered");
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_SystemStatusOneServiceSilent)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The catalogue alone: Codex detection (two child processes) and two rows.
void BM_InstallPackages(benchmark::State& state) {
  FakeMac mac;
  for (auto _ : state) {
    auto rows = cxa::test::run_task(cxa::install::get_install_packages(mac.t.ctx));
    if (!rows) state.SkipWithError(rows.error().display_text().c_str());
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_InstallPackages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
