/*
 * Lays out fake machines under a temporary directory and checks where the detection code finds two
 * applications, and which version it reports for one of them. A case first arranges files, links
 * and scripted programs, then runs the detection, and for codex also inspects which programs were
 * started. Fixed places are tried in order and the login shell is asked only when none of them
 * holds a usable file. The arrangement must be complete before detection, because a case may also
 * change the platform settings or the home lookup.
 */
#include "platform/detection.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/candidates.hpp"
#include "platform/login_shell.hpp"
#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"

namespace cxa::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeBehaviour;
using test::FakeBin;

// A fake Mac: the macOS forms with fake tools in bin/, "/Applications",
// "/opt" and "/usr/local" under the test's system root, a temporary home.
struct FakeMac {
  // The directory for fake tools lies inside the temporary home's root, which is known only once
  // this member exists. It is therefore left unset here and filled in by the constructor, and bin
  // has to be declared after t.
  test::TestContext t{"https://127.0.0.1:9",
                      test::TestContextOptions{.macos_bin_dir = std::nullopt}};
  FakeBin bin{t.home.root() / "bin"};
  std::vector<fs::path> codex_fakes;

  FakeMac() {
    t.ctx.platform.flavor = platform::Flavor::macos;
    t.ctx.platform.bin_dir = bin.dir();
    // Absolute system places are looked up below this directory, so programs really installed on
    // the test machine cannot influence the result.
    t.ctx.platform.applications_root = t.home.root() / "system";
  }
  [[nodiscard]] fs::path system(std::string_view absolute) const {
    return system_path(t.ctx.platform, absolute);
  }
  [[nodiscard]] fs::path home() const { return t.home.home(); }
  // A fake codex executable at `path`, recording its calls next to it.
  fs::path codex_at(const fs::path& path, const FakeBehaviour& behaviour) {
    // Remembered so that the test can later check every fake placed this way, including those that
    // must not have been run.
    codex_fakes.push_back(path);
    return FakeBin(path.parent_path()).add(path.filename().string(), behaviour);
  }
  void login_shell_prints(const std::string& out, int exit_code = 0) {
    bin.add("zsh", {.out = out, .exit_code = exit_code});
  }
  // A new FakeBin on the same directory can read the calls because they are recorded on disk next
  // to the program and not in the object that created it.
  [[nodiscard]] FakeBin::Calls codex_calls(const fs::path& path) const {
    return FakeBin(path.parent_path()).calls(path.filename().string());
  }
};

const FakeBehaviour kVersion{.out = "codex-cli 0.46.0\n"};
// Comparing with these lists checks the number of runs as well as the arguments: a second run
// would add another entry.
const FakeBin::Calls kAskedShell{{"-lc", "command -v codex"}};
const FakeBin::Calls kAskedVersion{{"--version"}};

// The expected result is returned by the setup function because its paths contain the temporary
// directory, which is not known when the table is built.
struct DetectCase {
  const char* name;
  // Sets up the machine; answers what detect_codex must report.
  std::function<CodexDetection(FakeMac&)> arrange;
  // False also demands that the shell is not started, so a case that finds a fixed candidate fails
  // if the shell was asked anyway.
  bool shell_asked = false;
  // Limits how long a started program may take. The default is generous for slow machines; cases
  // with a hanging program lower it to 300 ms to keep the test short.
  std::chrono::milliseconds bound = 5s;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class DetectCodexTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectCodexTest, ReportsPathAndVersion) {
  FakeMac mac;
  // Runs first because it may replace home_dir, which is called only in the next statement.
  const CodexDetection expected = GetParam().arrange(mac);
  EXPECT_EQ(
      test::run_task(detect_codex(mac.t.ctx.platform, mac.t.ctx.home_dir(), GetParam().bound)),
      expected);
  EXPECT_EQ(mac.bin.calls("zsh"), GetParam().shell_asked ? kAskedShell : FakeBin::Calls{});
  // Only the reported executable is run, once, with "--version".
  for (const auto& fake : mac.codex_fakes) {
    // At most one fake can be the reported one. The others must have no calls at all, so a program
    // that was passed over may not be probed for its version.
    const bool reported = expected.path && fs::path(*expected.path) == fake;
    EXPECT_EQ(mac.codex_calls(fake), reported ? kAskedVersion : FakeBin::Calls{}) << fake;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectCodexTest,
    testing::Values(
        DetectCase{"bundle_before_homebrew",
                   [](FakeMac& mac) {
                     const auto bundle = mac.codex_at(
                         mac.system("/Applications/ChatGPT.app/Contents/Resources/codex"),
                         {.out = "codex-cli 1.0 (bundle)\n"});
                     mac.codex_at(mac.system("/opt/homebrew/bin/codex"), kVersion);
                     return CodexDetection{bundle.string(), "codex-cli 1.0 (bundle)"};
                   }},
        DetectCase{"directory_and_broken_link_skipped",
                   [](FakeMac& mac) {
                     // Two earlier places are occupied by something that cannot be run: a
                     // directory, and a link whose target does not exist. The search has to go on
                     // to /usr/local instead of stopping at the first name it meets.
                     fs::create_directories(
                         mac.system("/Applications/ChatGPT.app/Contents/Resources/codex"));
                     fs::create_directories(mac.system("/opt/homebrew/bin"));
                     fs::create_symlink(mac.system("/gone/codex"),
                                        mac.system("/opt/homebrew/bin/codex"));
                     const auto local = mac.codex_at(mac.system("/usr/local/bin/codex"), kVersion);
                     return CodexDetection{local.string(), "codex-cli 0.46.0"};
                   }},
        DetectCase{"link_to_file_reported_as_the_link",
                   [](FakeMac& mac) {
                     const auto target = FakeBin(mac.home() / "tools").add("codex", kVersion);
                     const auto link = mac.home() / ".local/bin/codex";
                     fs::create_directories(link.parent_path());
                     // The link is reported as it stands and not resolved to its target. The
                     // target is added through FakeBin directly, so the check of recorded calls
                     // does not cover it.
                     fs::create_symlink(target, link);
                     return CodexDetection{link.string(), "codex-cli 0.46.0"};
                   }},
        DetectCase{"home_candidates_in_order",
                   [](FakeMac& mac) {
                     // Created first but passed over: the order of the candidate list decides, and
                     // .cargo comes before .npm-global in it.
                     mac.codex_at(mac.home() / ".npm-global/bin/codex", kVersion);
                     const auto cargo =
                         mac.codex_at(mac.home() / ".cargo/bin/codex", {.out = "cargo build\n"});
                     return CodexDetection{cargo.string(), "cargo build"};
                   }},
        DetectCase{"login_shell_path_taken_unchecked",
                   [](FakeMac& mac) {
                     // Only the first line counts, with spaces and the carriage return removed.
                     // The path is reported although no such file exists, and the version stays
                     // empty because nothing can be run there.
                     mac.login_shell_prints("  /nowhere/bin/codex \r\nsecond line\n");
                     return CodexDetection{"/nowhere/bin/codex", std::nullopt};
                   },
                   true},
        DetectCase{"login_shell_path_run_for_version",
                   [](FakeMac& mac) {
                     // This directory is not among the fixed candidates, so the program can be
                     // found only through the shell's answer.
                     const auto elsewhere = mac.codex_at(mac.home() / "nvm/bin/codex", kVersion);
                     mac.login_shell_prints(elsewhere.string() + "\n");
                     return CodexDetection{elsewhere.string(), "codex-cli 0.46.0"};
                   },
                   true},
        DetectCase{"login_shell_failing_status_means_absent",
                   [](FakeMac& mac) {
                     const auto elsewhere = mac.codex_at(mac.home() / "nvm/bin/codex", kVersion);
                     // The printed path names a working program, but exit status 1 makes the whole
                     // answer void, and the program is not run.
                     mac.login_shell_prints(elsewhere.string() + "\n", 1);
                     return CodexDetection{};
                   },
                   true},
        DetectCase{"login_shell_missing", [](FakeMac&) { return CodexDetection{}; }},
        DetectCase{"login_shell_hangs",
                   [](FakeMac& mac) {
                     // The shell sleeps far beyond the 300 ms limit. Whatever it printed is
                     // discarded and the result is the same as when nothing is found.
                     mac.bin.add("zsh", {.out = "/nowhere/codex\n", .sleep = 60s});
                     return CodexDetection{};
                   },
                   true, 300ms},
        DetectCase{"version_on_several_lines_with_failing_status",
                   [](FakeMac& mac) {
                     // Unlike the login shell, a failing status does not void the version text.
                     // Blank space at both ends is removed, while the line break between the two
                     // lines stays.
                     const auto brew = mac.codex_at(
                         mac.system("/opt/homebrew/bin/codex"),
                         {.out = "\n codex-cli 0.46.0\nrust 1.80\n\n", .exit_code = 1});
                     return CodexDetection{brew.string(), "codex-cli 0.46.0\nrust 1.80"};
                   }},
        DetectCase{"version_only_on_standard_error",
                   [](FakeMac& mac) {
                     // Only standard output is taken as the version. The path is still reported,
                     // so an unknown version does not hide an installed program.
                     const auto local = mac.codex_at(mac.system("/usr/local/bin/codex"),
                                                     {.err = "codex-cli 0.46.0\n"});
                     return CodexDetection{local.string(), std::nullopt};
                   }},
        DetectCase{"version_hangs_and_is_killed",
                   [](FakeMac& mac) {
                     // A version query that runs out of time costs the version only; the path
                     // found before it is kept.
                     const auto local = mac.codex_at(mac.system("/usr/local/bin/codex"),
                                                     {.out = "codex-cli 0.46.0\n", .sleep = 60s});
                     return CodexDetection{local.string(), std::nullopt};
                   },
                   false, 300ms},
        DetectCase{"home_unknown_skips_home_candidates",
                   [](FakeMac& mac) {
                     // The program lies in a place that would normally be searched, but without a
                     // home directory that place cannot be named. The failing shell then leaves
                     // nothing to report.
                     mac.codex_at(mac.home() / ".local/bin/codex", kVersion);
                     mac.login_shell_prints("", 1);
                     mac.t.ctx.home_dir = [] { return std::optional<fs::path>(); };
                     return CodexDetection{};
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectCodexLinux, UsesTheUserShellAndNoMacPlaces) {
  FakeMac mac;
  // Changed after construction, so the Mac places below are filled exactly as on a Mac. Finding
  // either of them would return a different path from the one the shell prints.
  mac.t.ctx.platform.flavor = platform::Flavor::linux_desktop;
  mac.codex_at(mac.system("/Applications/ChatGPT.app/Contents/Resources/codex"), kVersion);
  mac.codex_at(mac.system("/opt/homebrew/bin/codex"), kVersion);
  const auto shell = mac.bin.add("fish", {.out = "/home/me/bin/codex\n"});
  // Has to stay in scope during the detection, which takes the shell's full path from this
  // variable.
  const test::ScopedEnv user_shell("SHELL", shell.string());

  EXPECT_EQ(test::run_task(detect_codex(mac.t.ctx.platform, mac.t.ctx.home_dir(), 5s)),
            (CodexDetection{"/home/me/bin/codex", std::nullopt}));
  EXPECT_EQ(mac.bin.calls("fish"), kAskedShell);
}

TEST(LoginShellProgram, MacUsesZshElsewhereTheUserShellOrSh) {
  const platform::PlatformConfig mac{
      .flavor = platform::Flavor::macos, .bin_dir = "/fake/bin", .applications_root = {}};
  const platform::PlatformConfig desktop{
      .flavor = platform::Flavor::linux_desktop, .bin_dir = std::nullopt, .applications_root = {}};
  // On a Mac the user's shell is ignored, and the configured tool directory supplies zsh.
  EXPECT_EQ(platform::login_shell_program(mac, "/usr/bin/fish"), fs::path("/fake/bin/zsh"));
  EXPECT_EQ(platform::login_shell_program(desktop, "/usr/bin/fish"), fs::path("/usr/bin/fish"));
  // An empty variable and an unset one are treated alike; both fall back to /bin/sh.
  EXPECT_EQ(platform::login_shell_program(desktop, ""), fs::path("/bin/sh"));
  EXPECT_EQ(platform::login_shell_program(desktop, nullptr), fs::path("/bin/sh"));
}

struct FlClashCase {
  const char* name;
  std::function<void(FakeMac&)> arrange;
  bool expected;
};

void PrintTo(const FlClashCase& c, std::ostream* os) { *os << c.name; }

class DetectFlClashTest : public testing::TestWithParam<FlClashCase> {};

TEST_P(DetectFlClashTest, FindsTheApplication) {
  FakeMac mac;
  GetParam().arrange(mac);
  // Needs no task runner: this detection looks at files only and returns its answer directly.
  EXPECT_EQ(detect_flclash(mac.t.ctx.platform, mac.t.ctx.home_dir()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectFlClashTest,
    testing::Values(FlClashCase{"nowhere", [](FakeMac&) {}, false},
                    FlClashCase{"system_bundle",
                                [](FakeMac& mac) {
                                  fs::create_directories(
                                      mac.system("/Applications/FlClash.app/Contents"));
                                },
                                true},
                    FlClashCase{"user_applications_capitalised",
                                [](FakeMac& mac) {
                                  // The name is accepted in two spellings, FlClash and FLClash,
                                  // which are different files on a case-sensitive file system.
                                  fs::create_directories(mac.home() / "Applications/FLClash.app");
                                },
                                true},
                    FlClashCase{"plain_file_counts",
                                [](FakeMac& mac) {
                                  // Existence is enough; the entry need not be a directory with an
                                  // application in it.
                                  test::write_file(mac.system("/Applications/FLClash.app"), "x");
                                },
                                true},
                    FlClashCase{"broken_link_does_not",
                                [](FakeMac& mac) {
                                  fs::create_directories(mac.system("/Applications"));
                                  // The link itself exists but its target does not, and the check
                                  // follows the link.
                                  fs::create_symlink(mac.system("/gone"),
                                                     mac.system("/Applications/FlClash.app"));
                                },
                                false},
                    FlClashCase{"home_unknown",
                                [](FakeMac& mac) {
                                  fs::create_directories(mac.home() / "Applications/FlClash.app");
                                  // The application is present in the user's folder, but the
                                  // folder cannot be located without a home, so the answer is no
                                  // and not an error.
                                  mac.t.ctx.home_dir = [] { return std::optional<fs::path>(); };
                                },
                                false},
                    FlClashCase{"linux_ignores_system_applications",
                                [](FakeMac& mac) {
                                  fs::create_directories(mac.system("/Applications/FlClash.app"));
                                  // On Linux the system-wide /Applications is left out of the
                                  // search, although the same directory counts on a Mac.
                                  mac.t.ctx.platform.flavor = platform::Flavor::linux_desktop;
                                },
                                false},
                    FlClashCase{"linux_user_applications",
                                [](FakeMac& mac) {
                                  // The folder in the user's home is searched on Linux as well, so
                                  // only the system places depend on the platform.
                                  fs::create_directories(mac.home() / "Applications/FlClash.app");
                                  mac.t.ctx.platform.flavor = platform::Flavor::linux_desktop;
                                },
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cxa::platform
