/*
 * Builds one random configuration text from the caller's generator, which is the only source of
 * variation, so a generator in the same state gives the same text again. Root keys come before any
 * table, because in TOML a key below a header belongs to that table. Counters in the key and table
 * names prevent duplicate definitions. Line endings are altered last, over the finished text.
 */
#pragma once

// Random but valid config.toml texts for the writer's property tests.

#include <random>
#include <string>
#include <vector>

namespace cxa::codexconfig::testing {

// The token of the Authorization headers some documents give the provider.
inline const std::string kGeneratedHeaderToken = "hdr-token-0123456789";

// Random but valid documents built from the constructs real configuration
// files use, with the written keys sometimes present already.
inline std::string generated_document(std::mt19937& random) {
  // Draws from 0 to 99, so chance(30) holds for 0 to 29, which is 30 values in 100.
  const auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  // The list must not be empty, or size() - 1 would wrap around. The result is a copy because
  // callers pass temporary lists.
  const auto pick = [&](const std::vector<std::string>& options) {
    return options[std::uniform_int_distribution<std::size_t>(0, options.size() - 1)(random)];
  };
  // Each entry is empty or ends with a line feed, so it can stand between any two lines without
  // joining them.
  const std::vector<std::string> trivia = {"", "# a comment\n", "\n", "   # indented ✓ comment\n"};
  // Some values span lines, and one has a line that looks like a table header, which would mislead
  // a writer that scans lines without tracking strings.
  const std::vector<std::string> root_values = {"\"text\"",
                                                "'literal \\ text'",
                                                "42",
                                                "-3.5e2",
                                                "true",
                                                "1979-05-27 07:32:00Z",
                                                "[1, 2, 3]",
                                                "[\n  \"a\",  # why\n  \"b\",\n]",
                                                "{ x = 1, y = \"z\" }",
                                                "\"\"\"\nfirst\n[looks_like_a_header]\n\"\"\""};
  // The keys the writer sets, and one it no longer sets but must keep.
  const std::vector<std::string> known = {"model", "model_provider", "preferred_auth_method",
                                          "forced_login_method", "model_reasoning_effort"};

  std::string doc;
  int key_number = 0;
  const int root_keys = std::uniform_int_distribution<int>(0, 5)(random);
  for (int i = 0; i < root_keys; ++i) {
    doc += pick(trivia);
    doc += "key" + std::to_string(key_number++) + " = " + pick(root_values) + "\n";
  }
  // Each known key is drawn separately and appears at most once, since a repeated key would make
  // the document invalid.
  for (const auto& key : known) {
    if (chance(30)) doc += key + " = " + pick({"\"old\"", "'old'", "\"old\" # note"}) + "\n";
  }
  // Has to precede the tables to stay a root key.
  if (chance(20)) doc += "dotted.part.key = 1\n";

  const int tables = std::uniform_int_distribution<int>(0, 5)(random);
  for (int i = 0; i < tables; ++i) {
    doc += pick(trivia);
    // The index i keeps table names unique within the loop. [[hooks.stop]] needs none in its
    // header, because a repeated array-of-tables header adds another element.
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
      case 0:
        doc += "[mcp_servers.s" + std::to_string(i) + "]\ncommand = \"npx\"\nargs = [\"-y\"]\n";
        break;
      case 1:
        doc += "[projects.\"/home/u/p" + std::to_string(i) + "\"]\ntrust_level = \"trusted\"\n";
        break;
      case 2:
        doc += "[[hooks.stop]]\ncommand = [\"echo\", \"" + std::to_string(i) + "\"]\n";
        break;
      case 3:
        doc += "[model_providers.other" + std::to_string(i) +
               "]\nname = \"Other\"\nbase_url = \"https://o.example/v1\"\n";
        break;
      case 4:
        doc += "[profiles.p" + std::to_string(i) + "]\nmodel = \"nested\"\n";
        break;
      default:
        doc += "[t" + std::to_string(i) + "]\nvalue = " + pick(root_values) + "\n";
        break;
    }
    doc += pick(trivia);
  }
  if (chance(25)) {
    // Stands outside the loop so that this table is defined at most once; the "other" names above
    // cannot collide with it.
    doc += "[model_providers.newapi]\nrequest_max_retries = 4\n";
    if (chance(50)) doc += "name = \"old-name\" # keep\n";
    // Keys the writer removes in favour of the bearer token.
    if (chance(30)) doc += "env_key = \"NEWAPI_KEY\"\n";
    // At most one http_headers line is written. The second form spells the header in lower case,
    // as HTTP names ignore case, and adds a header that is not about authorization.
    if (chance(30)) {
      doc += pick({"http_headers = { Authorization = \"Bearer " + kGeneratedHeaderToken + "\" }\n",
                   "http_headers = { \"X-Org\" = \"o\", authorization = \"Bearer " +
                       kGeneratedHeaderToken + "\" }\n"});
    }
  }
  doc += pick(trivia);
  if (chance(30)) {
    std::string crlf;
    // Line feeds inside multi-line values are converted as well. The text holds no carriage return
    // before this, so none is doubled.
    for (const char c : doc) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    doc = crlf;
  }
  // Sometimes leaves the last line unterminated. After the conversion both characters must go, as
  // a lone carriage return is not a TOML line ending. Only one ending is removed, so a blank line
  // before it remains.
  if (chance(20) && !doc.empty() && doc.back() == '\n') {
    doc.pop_back();
    if (!doc.empty() && doc.back() == '\r') doc.pop_back();
  }
  return doc;
}

}  // namespace cxa::codexconfig::testing
