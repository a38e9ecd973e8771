// The check against the variants table: for every variant of the working
// DeepSeek file, the findings the check gives match the ones recorded beside
// Codex's own verdict (the integration test codex_config_variants_test.cpp
// runs the pinned Codex over the same rows).
#include "support/config_variants.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include "codexconfig/config_check.hpp"
#include "codexconfig/config_facts.hpp"

namespace cxa::codexconfig {
namespace {

namespace variants = test::config_variants;
using variants::Expected;
using variants::Verdict;

}  // namespace
}  // namespace cxa::codexconfig

namespace cxa::test::config_variants {
std::ostream& operator<<(std::ostream& out, const Expected& e) {
  Json severity;
  to_json(severity, e.severity);
  return out << e.id << "/" << severity.get<std::string>() << "@"
             << (e.line ? std::to_string(*e.line) : "null");
}
}  // namespace cxa::test::config_variants

namespace cxa::codexconfig {
namespace {

constexpr std::string_view kCataloguePath = "~/.codex/models.json";

// The machine of a variant: its Codex home holds the catalogue and the .env.
ConfigFacts facts_of(const variants::Variant& variant) {
  const auto set = variables_set_in_env_file(variant.env_file);
  return ConfigFacts{
      .file_exists =
          [&](std::string_view path) {
            return path == kCataloguePath && variant.catalogue.has_value();
          },
      .file_text = [&](std::string_view path) -> std::optional<std::string> {
        if (path != kCataloguePath) return std::nullopt;
        return variant.catalogue;
      },
      .variable_set = [set](std::string_view name) { return set.contains(name); },
  };
}

std::vector<Expected> findings_of(const variants::Variant& variant) {
  std::vector<Expected> out;
  const std::string text = variants::config_text(variant, "https://127.0.0.1:9/v1");
  for (const Finding& finding : check_config_text(text, facts_of(variant))) {
    out.push_back({find_check_rule(finding.id)->id, finding.severity, finding.line});
  }
  return out;
}

TEST(ConfigVariants, TheCheckGivesTheRecordedFindings) {
  for (const variants::Variant& variant : variants::variants()) {
    SCOPED_TRACE(variant.name);
    EXPECT_EQ(findings_of(variant), variant.findings) << variant.config;
  }
}

// What the severities promise, held against what Codex did: a refusal or a
// failing turn is always an error; a start with a warning never is.
TEST(ConfigVariants, SeveritiesAgreeWithCodexVerdicts) {
  for (const variants::Variant& variant : variants::variants()) {
    SCOPED_TRACE(variant.name);
    bool has_error = false;
    for (const Expected& finding : findings_of(variant)) {
      has_error = has_error || finding.severity == Severity::error;
    }
    switch (variant.verdict) {
      case Verdict::refuses:
      case Verdict::requests_fail:
        EXPECT_TRUE(has_error);
        break;
      case Verdict::starts_with_warning:
        EXPECT_FALSE(has_error);
        break;
      case Verdict::starts:
        break;
    }
  }
}

// No message shows the token the variants carry, wherever it is written.
TEST(ConfigVariants, MessagesAreSentencesWithoutTheToken) {
  for (const variants::Variant& variant : variants::variants()) {
    SCOPED_TRACE(variant.name);
    const std::string text = variants::config_text(variant, "https://127.0.0.1:9/v1");
    for (const Finding& finding : check_config_text(text, facts_of(variant))) {
      EXPECT_EQ(finding.message.find(variants::kToken.substr(3, 12)), std::string::npos)
          << finding.message;
      EXPECT_TRUE(finding.message.ends_with("。")) << finding.message;
    }
  }
}

}  // namespace
}  // namespace cxa::codexconfig
