// The line the window prints for the page's start-up report.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/gtk/render_probe.hpp"

namespace cxa::shell {
namespace {

struct ProbeCase {
  const char* report;
  std::optional<std::string> line;
};

TEST(RenderProbeLine, CarriesTheNumbersAndNothingElse) {
  const ProbeCase cases[] = {
      {R"({"timeOrigin":1797351544056.5,"renderMs":312.25,"refreshMs":140})",
       R"(render-probe {"epochNs":1797351544500000000,"timeOrigin":1797351544056.5,"renderMs":312.25,"refreshMs":140})"},
      // A refresh that has not been timed, a field of the wrong type, extra fields.
      {R"({"timeOrigin":1,"renderMs":2,"refreshMs":null,"other":"x"})",
       R"(render-probe {"epochNs":1797351544500000000,"timeOrigin":1,"renderMs":2,"refreshMs":null})"},
      {R"({"renderMs":"312"})",
       R"(render-probe {"epochNs":1797351544500000000,"timeOrigin":null,"renderMs":null,"refreshMs":null})"},
      // Not a report: nothing is printed.
      {"[1,2,3]", std::nullopt},
      {"312", std::nullopt},
      {"", std::nullopt},
      {R"({"renderMs":)", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_probe_line(1797351544500000000, c.report), c.line) << c.report;
  }
}

}  // namespace
}  // namespace cxa::shell
