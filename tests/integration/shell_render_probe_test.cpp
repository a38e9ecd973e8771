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
      {R"({"timeOrigin":1797351544056.5,"renderMs":312.25,"refreshMs":140,)"
       R"("phases":{"script":120.5,"answers":180,"commit":240,"layout":275.75}})",
       R"(render-probe {"epochNs":1797351544500000000,"timeOrigin":1797351544056.5,"renderMs":312.25,"refreshMs":140,)"
       R"("phases":{"script":120.5,"answers":180,"commit":240,"layout":275.75}})"},
      // Phases the probe does not know, or that are not numbers, are left out.
      {R"({"timeOrigin":1,"renderMs":2,"refreshMs":3,"phases":{"script":"1","paint":9,"commit":4}})",
       R"(render-probe {"epochNs":1797351544500000000,"timeOrigin":1,"renderMs":2,"refreshMs":3,"phases":{"commit":4}})"},
      {R"({"timeOrigin":1,"renderMs":2,"refreshMs":3,"phases":[5]})",
       R"(render-probe {"epochNs":1797351544500000000,"timeOrigin":1,"renderMs":2,"refreshMs":3,"phases":{}})"},
      // A refresh that has not been timed, a field of the wrong type, extra fields.
      {R"({"timeOrigin":1,"renderMs":2,"refreshMs":null,"other":"x"})",
       R"(render-probe {"epochNs":1797351544500000000,"timeOrigin":1,"renderMs":2,"refreshMs":null,"phases":{}})"},
      {R"({"renderMs":"312"})",
       R"(render-probe {"epochNs":1797351544500000000,"timeOrigin":null,"renderMs":null,"refreshMs":null,"phases":{}})"},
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
