// The backend as the window runs it, on a network where every service is
// silent: a socket that completes the TCP handshake and never reads or
// answers (no thread behind it, so the thread counts below are the
// backend's own).
//   InstallPackagesIdle           get_install_packages with nothing else in flight
//   InstallPackagesBesideRefreshes the same while four refreshes wait on the
//                                 silent services; ratio_to_idle compares the two
//   TwentyWaits                   threads of the process while twenty refreshes wait
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime.hpp"
#include "core/build_target.hpp"
#include "support/fake_programs.hpp"
#include "support/socket_util.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"

namespace {

namespace test = cxa::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int thread_count() {
  int count = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(tasks);
  }
  return count;
}

// A fake Mac whose five services are one silent socket.
struct SilentBackend {
  int port = 0;
  int silent_fd = test::listen_on_loopback(port);
  test::TempHome home;
  test::ClearedProxyEnv no_proxies;
  test::FakeBin bin{home.root() / "bin"};
  std::unique_ptr<cxa::app::Runtime> runtime;

  SilentBackend() {
    bin.add("sw_vers", {.out = "14.5\n"});
    bin.add("zsh");
    cxa::app::RuntimeOptions options{
        .settings = test::test_settings("https://127.0.0.1:" + std::to_string(port)),
        .target = cxa::macos_arm64_target(),
        .platform = {}};
    options.platform.flavor = cxa::platform::Flavor::macos;
    options.platform.bin_dir = bin.dir();
    options.platform.applications_root = home.root() / "system";
    runtime = std::make_unique<cxa::app::Runtime>(std::move(options));
  }
  ~SilentBackend() {
    runtime.reset();
    ::close(silent_fd);
  }
  SilentBackend(const SilentBackend&) = delete;
  SilentBackend& operator=(const SilentBackend&) = delete;

  std::future<cxa::Answer> call(std::string_view name) {
    auto answered = std::make_shared<std::promise<cxa::Answer>>();
    auto answer = answered->get_future();
    runtime->dispatcher().dispatch(name, cxa::Json::object(), [answered](cxa::Answer a) {
      answered->set_value(std::move(a));
    });
    return answer;
  }

  // The median latency of `samples` calls of `name`, one after another.
  double median_ms(std::string_view name, int samples) {
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
      const auto start = Clock::now();
      call(name).wait();
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + samples / 2, times.end());
    return times[samples / 2];
  }

  // Starts `count` refreshes and lets them reach the silent services.
  std::vector<std::future<cxa::Answer>> start_refreshes(int count) {
    std::vector<std::future<cxa::Answer>> refreshes;
    for (int i = 0; i < count; ++i) refreshes.push_back(call("get_system_status"));
    std::this_thread::sleep_for(500ms);
    return refreshes;
  }
};

void BM_InstallPackagesIdle(benchmark::State& state) {
  SilentBackend backend;
  for (auto _ : state) backend.call("get_install_packages").wait();
}
BENCHMARK(BM_InstallPackagesIdle)->Unit(benchmark::kMillisecond)->UseRealTime();

// A single timed pass of a few calls: the refreshes must still be waiting
// (a check gives up after 12 s) while the calls are measured.
void BM_InstallPackagesBesideRefreshes(benchmark::State& state) {
  SilentBackend backend;
  const double idle = backend.median_ms("get_install_packages", 5);
  auto refreshes = backend.start_refreshes(4);
  double busy = 0;
  for (auto _ : state) busy = backend.median_ms("get_install_packages", 5);
  state.counters["idle_ms"] = idle;
  state.counters["busy_ms"] = busy;
  state.counters["ratio_to_idle"] = busy / idle;
}
BENCHMARK(BM_InstallPackagesBesideRefreshes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_TwentyWaits(benchmark::State& state) {
  SilentBackend backend;
  backend.call("get_install_packages").wait();
  const int idle = thread_count();
  int waiting = 0;
  for (auto _ : state) {
    auto refreshes = backend.start_refreshes(20);
    waiting = thread_count();
  }
  state.counters["threads_idle"] = idle;
  state.counters["threads_20_waits"] = waiting;
}
BENCHMARK(BM_TwentyWaits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
