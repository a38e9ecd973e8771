// Compares our URL parser with Node's URL class, the reference WHATWG parser,
// on a generated corpus: validity, scheme and serialised host must agree.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/uidna.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "url/whatwg_url.hpp"
#include "url/whatwg_validation_error.hpp"
#include "url_corpus.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kCorpusSeed = 20240611;
constexpr std::size_t kRandomInputs = 4000;

// Reads a JSON array of strings, answers one record per input in one process.
constexpr const char* kNodeScript = R"js(
const fs = require('fs');
const inputs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const results = inputs.map((input) => {
  try {
    const url = new URL(input);
    return { failure: false, protocol: url.protocol, hostname: url.hostname };
  } catch (e) {
    return { failure: true };
  }
});
fs.writeFileSync(process.argv[3], JSON.stringify(results));
)js";

struct Outcome {
  bool failure = true;
  std::string scheme;
  std::string host;
  std::string reason;  // ours only: the failure text

  bool same_as(const Outcome& other) const {
    return failure == other.failure && scheme == other.scheme && host == other.host;
  }
};

std::string describe(const Outcome& outcome) {
  if (outcome.failure) return "failure";
  return cxa::Json(outcome.scheme).dump() + " " + cxa::Json(outcome.host).dump();
}

bool node_on_path() { return std::system("command -v node >/dev/null 2>&1") == 0; }

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "cxa-url-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<Outcome> node_outcomes(const std::vector<std::string>& inputs, const fs::path& dir) {
  const fs::path script = dir / "parse.js";
  const fs::path in = dir / "inputs.json";
  const fs::path out = dir / "outcomes.json";
  std::ofstream(script) << kNodeScript;
  std::ofstream(in, std::ios::binary) << cxa::Json(inputs).dump();
  const std::string command =
      "node '" + script.string() + "' '" + in.string() + "' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::stringstream text;
  text << std::ifstream(out, std::ios::binary).rdbuf();
  std::vector<Outcome> outcomes;
  for (const cxa::Json& record : cxa::Json::parse(text.str())) {
    Outcome outcome;
    outcome.failure = record.at("failure").get<bool>();
    if (!outcome.failure) {
      std::string protocol = record.at("protocol").get<std::string>();
      protocol.pop_back();  // the trailing ":"
      outcome.scheme = protocol;
      outcome.host = record.at("hostname").get<std::string>();
    }
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

Outcome our_outcome(const std::string& input) {
  auto parsed = cxa::whatwg::parse_scheme_and_host(input);
  if (!parsed) return {true, {}, {}, parsed.error()};
  return {false, parsed->scheme, parsed->host, {}};
}

// Node 20's URL (ada 2.9) leaves out two checks of UTS #46 that the URL
// Standard asks for: the Bidi rule (CheckBidi), and the refusal of an "xn--"
// label that is not the canonical Punycode form of a valid non-ASCII label
// ("xn--abc-" decodes to ASCII only, "xn---zca" is a non-canonical "xn--zca").
// Whether a host that Node accepted fails exactly these checks is asked of
// ICU directly, so no other difference can hide behind them.
bool uts46_refuses_for_bidi_or_ace_label(const std::string& host) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_UNICODE, &status);
  if (U_FAILURE(status)) return false;
  std::string unicode(host.size() * 4 + 16, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  uidna_nameToUnicodeUTF8(idna, host.data(), static_cast<int32_t>(host.size()), unicode.data(),
                          static_cast<int32_t>(unicode.size()), &info, &status);
  uidna_close(idna);
  return U_SUCCESS(status) && (info.errors & (UIDNA_ERROR_BIDI | UIDNA_ERROR_INVALID_ACE_LABEL |
                                              UIDNA_ERROR_PUNYCODE)) != 0;
}

// Node accepted the host, we refused it in IDNA processing, and the host
// breaks one of the two checks that Node leaves out.
bool explained_by_node_idna_gap(const Outcome& node, const Outcome& ours) {
  return !node.failure && ours.failure &&
         ours.reason == cxa::whatwg::describe(cxa::whatwg::ValidationError::kDomainToAscii) &&
         uts46_refuses_for_bidi_or_ace_label(node.host);
}

TEST(NodeDifferential, ValiditySchemeAndHostAgreeWithNode) {
  if (!node_on_path()) GTEST_SKIP() << "node is not on PATH";
  const TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::vector<std::string> corpus = cxa::testing_url::url_corpus(kCorpusSeed, kRandomInputs);
  const std::vector<Outcome> expected = node_outcomes(corpus, dir.path());
  ASSERT_EQ(expected.size(), corpus.size()) << "node did not answer for every input";

  std::size_t agreed = 0;
  std::size_t node_idna_gaps = 0;
  std::size_t reported = 0;
  std::size_t node_failures = 0;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    const Outcome ours = our_outcome(corpus[i]);
    node_failures += expected[i].failure ? 1 : 0;
    if (ours.same_as(expected[i])) {
      ++agreed;
    } else if (explained_by_node_idna_gap(expected[i], ours)) {
      ++node_idna_gaps;
    } else if (++reported <= 40) {
      ADD_FAILURE() << "input " << cxa::Json(corpus[i]).dump() << ": node " << describe(expected[i])
                    << ", ours " << describe(ours) << " (" << ours.reason << ")";
    }
  }
  // The comparison means something only if the corpus reaches both outcomes.
  EXPECT_GT(node_failures, corpus.size() / 10);
  EXPECT_LT(node_failures, corpus.size() * 9 / 10);
  EXPECT_EQ(agreed + node_idna_gaps, corpus.size());
  std::cout << "[ differential ] " << corpus.size() << " inputs: " << agreed << " agree with node ("
            << node_failures << " failures there), " << node_idna_gaps
            << " differ only where node skips the Bidi rule or the ACE label check\n";
}

}  // namespace
