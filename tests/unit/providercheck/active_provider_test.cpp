/*
 * Tests active_provider_from, which takes a parsed configuration and two variable lookups, one for
 * the .env file and one for the process, and gives the provider's id, model, base URL and
 * credential, or an error with a code. The first test keeps the provider line fixed and varies
 * where the credential comes from. The second varies the configuration itself and leaves both
 * lookups empty.
 */
#include "providercheck/active_provider.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "codexconfig/tomledit/document.hpp"

namespace cxa::providercheck {
namespace {

// The map is moved into the closure, so the returned lookup owns its values and does not depend on
// the caller's argument. An unknown name gives nullopt, not an empty string.
EnvLookup lookup_in(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

struct ProviderCase {
  const char* name;
  const char* config;
  std::map<std::string, std::string> env_file;
  std::map<std::string, std::string> env;
  const char* credential;  // nullptr: the error below
  // Set exactly when credential is nullptr, so each row expects one outcome.
  const char* error_code;
};

TEST(ActiveProvider, ReadsTheLineConfigTomlNamesAndItsCredential) {
  // The text ends inside [model_providers.relay], so the keys a row appends land in that table.
  // Nothing may follow that table here, or the rows would configure something else.
  const std::string line =
      "model = \"m1\"\nmodel_provider = \"relay\"\n[model_providers.relay]\n"
      "base_url = \"https://r.example/v1\"\nwire_api = \"responses\"\n";
  // " tok-1 " is expected without its blanks, and a token of blanks alone counts as not set. In
  // the first line break row the TOML parser turns \n into a real break, while the second has the
  // break in the variable's value. Both are refused, since a credential sent in a header must stay
  // on one line.
  const ProviderCase cases[] = {
      {"bearer token", "experimental_bearer_token = \" tok-1 \"\n", {}, {}, "tok-1", nullptr},
      {"env_key from .env first",
       "env_key = \"RELAY_KEY\"\n",
       {{"RELAY_KEY", "from-file"}},
       {{"RELAY_KEY", "from-process"}},
       "from-file",
       nullptr},
      {"env_key from the process",
       "env_key = \"RELAY_KEY\"\n",
       {},
       {{"RELAY_KEY", "proc"}},
       "proc",
       nullptr},
      {"blank token falls back to env_key",
       "experimental_bearer_token = \"  \"\nenv_key = \"K\"\n",
       {},
       {{"K", "k"}},
       "k",
       nullptr},
      {"env_key set nowhere", "env_key = \"RELAY_KEY\"\n", {}, {}, nullptr, "credential_missing"},
      // Codex's order: the env_key variable wins over the bearer token, and
      // a named variable that is missing is no credential at all.
      {"env_key wins over the bearer token",
       "experimental_bearer_token = \"bearer\"\nenv_key = \"K\"\n",
       {},
       {{"K", "from-env"}},
       "from-env",
       nullptr},
      {"env_key missing: no fall back to the bearer token",
       "experimental_bearer_token = \"bearer\"\nenv_key = \"K\"\n",
       {},
       {},
       nullptr,
       "credential_missing"},
      {"CODEX_ names in .env are skipped, as Codex skips them",
       "env_key = \"CODEX_KEY\"\n",
       {{"CODEX_KEY", "from-file"}},
       {{"CODEX_KEY", "from-process"}},
       "from-process",
       nullptr},
      {"no credential at all", "", {}, {}, nullptr, "credential_missing"},
      {"line break inside the token",
       "experimental_bearer_token = \"a\\nX-Evil: 1\"\n",
       {},
       {},
       nullptr,
       "credential_invalid"},
      {"line break inside the variable",
       "env_key = \"K\"\n",
       {},
       {{"K", "a\r\nb"}},
       nullptr,
       "credential_invalid"},
  };
  for (const ProviderCase& c : cases) {
    const auto config = codexconfig::tomledit::parse_toml(line + c.config);
    ASSERT_TRUE(config) << c.name;
    const auto provider = active_provider_from(*config, lookup_in(c.env_file), lookup_in(c.env));
    if (c.credential != nullptr) {
      ASSERT_TRUE(provider) << c.name << ": " << provider.error().to_ui().message;
      EXPECT_EQ(provider->credential, c.credential) << c.name;
      EXPECT_EQ(provider->id, "relay");
      EXPECT_EQ(provider->model, "m1");
      EXPECT_EQ(provider->base_url, "https://r.example/v1");
    } else {
      ASSERT_FALSE(provider) << c.name;
      EXPECT_EQ(provider.error().code(), c.error_code) << c.name;
    }
  }
}

TEST(ActiveProvider, RefusesConfigurationsItCannotTest) {
  // The rows also fix the order of the checks: with neither a model nor a table, the answer is
  // model_missing. A model_provider that is not a string counts as missing, and a table without
  // base_url counts as no table. The "chat" row carries a token, so a missing credential cannot be
  // what refuses it.
  const struct {
    const char* config;
    const char* code;
  } cases[] = {
      {"model = \"m\"\n", "provider_missing"},
      {"model = \"m\"\nmodel_provider = 3\n", "provider_missing"},
      {"model_provider = \"x\"\n", "model_missing"},
      {"model = \"m\"\nmodel_provider = \"x\"\n", "provider_table_missing"},
      {"model = \"m\"\nmodel_provider = \"x\"\n[model_providers.y]\nbase_url = \"https://a\"\n",
       "provider_table_missing"},
      {"model = \"m\"\nmodel_provider = \"x\"\n[model_providers.x]\nname = \"x\"\n",
       "provider_table_missing"},
      {"model = \"m\"\nmodel_provider = \"x\"\n[model_providers.x]\nbase_url = \"https://a\"\n"
       "wire_api = \"chat\"\nexperimental_bearer_token = \"t\"\n",
       "wire_api_unsupported"},
  };
  for (const auto& c : cases) {
    const auto config = codexconfig::tomledit::parse_toml(c.config);
    ASSERT_TRUE(config) << c.config;
    const auto provider = active_provider_from(*config, lookup_in({}), lookup_in({}));
    ASSERT_FALSE(provider) << c.config;
    EXPECT_EQ(provider.error().code(), c.code) << c.config;
  }
}

}  // namespace
}  // namespace cxa::providercheck
