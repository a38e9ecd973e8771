#pragma once

// Shared pieces of the Codex configuration integration tests: a relay and a
// DeepSeek-style setup script on the test server, calls through the
// dispatcher, and the scan that proves a secret reached no other file.

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_table.hpp"
#include "runtime/dispatch.hpp"
#include "support/config_variants.hpp"
#include "support/https_server.hpp"

namespace cxa::test::codex_config {

// Two models with every field Codex requires of a catalogue entry, so that
// what the flows write is a catalogue Codex loads.
inline const std::string kCatalogue = config_variants::kCatalogue;

// A setup script shaped like the official one, with `catalogue` as its
// here-document.
inline std::string setup_script(const std::string& catalogue = kCatalogue) {
  return "#!/usr/bin/env bash\n"
         "set -euo pipefail\n"
         "TMP_MODELS=\"$(mktemp)\"\n"
         "cat > \"$TMP_MODELS\" <<'CODEX_MODELS_JSON'\n" +
         catalogue +
         "\n"
         "CODEX_MODELS_JSON\n"
         "mv \"$TMP_MODELS\" \"$HOME/.codex/models.json\"\n";
}

inline const std::string kRelayToken = "sk-relay-token-0123456789abcdef";

inline const std::string kStatusBody =
    R"({"success":true,"message":"","data":{"system_name":"Relay","version":"v0.9.0",)"
    R"("quota_per_unit":500000,"password_login_enabled":true,"turnstile_check":false,)"
    R"("email_verification":false,"quota_display_type":"USD","display_in_currency":true,)"
    R"("custom_currency_symbol":"$","docs_link":"https://docs.example/relay"}})";

inline const std::string kModelsBody =
    R"({"object":"list","data":[{"id":"gpt-4o-mini","object":"model"},)"
    R"({"id":"deepseek-chat","object":"model"}]})";

// /api/status, /v1/models (only for "Bearer <kRelayToken>", else 401) and the
// setup script.
inline void serve_relay_and_script(HttpsServer& server) {
  server.route("/api/status", Reply::text(200, kStatusBody));
  server.route("/v1/models", [](const RecordedRequest& request) {
    if (request.header("Authorization") != "Bearer " + kRelayToken) {
      return Reply{.status = 401,
                   .reason = "Token Required",
                   .body = R"({"error":{"message":"invalid token"}})"};
    }
    return Reply::text(200, kModelsBody);
  });
  server.route("/api-docs/codex-deepseek-setup.sh", Reply::text(200, setup_script()));
}

// Runs one command through the dispatcher and waits for its answer.
inline Answer call(Dispatcher& dispatcher, std::string_view name,
                   const Json& args = Json::object()) {
  std::promise<Answer> answered;
  auto future = answered.get_future();
  const bool known = dispatcher.dispatch(
      name, args, [&](Answer answer) { answered.set_value(std::move(answer)); });
  if (!known) return Answer{Answer::Kind::bridge_fault, Json("unknown")};
  return future.get();
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `home` that contains `secret`, except config.toml in the
// Codex home and the config.toml copies inside its backups.
inline std::vector<std::filesystem::path> files_leaking(const std::filesystem::path& home,
                                                        const std::string& secret) {
  namespace fs = std::filesystem;
  const fs::path codex = home / ".codex";
  std::vector<fs::path> leaking;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file()) continue;
    const fs::path& path = it->path();
    const bool allowed =
        path == codex / "config.toml" ||
        (path.filename() == "config.toml" && path.parent_path().parent_path() == codex / "backups");
    if (!allowed && file_text(path).find(secret) != std::string::npos) leaking.push_back(path);
  }
  return leaking;
}

}  // namespace cxa::test::codex_config
