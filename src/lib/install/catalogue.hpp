#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace cxa::install {

// One row of the installer catalogue.
struct InstallPackage {
  std::string id;
  std::string name;
  std::string description;
  std::string category;
  bool required = false;
  bool selected_by_default = false;
  std::string url;
  std::string file_name;
  std::string source_host;
  bool installed = false;
  std::string install_hint;

  bool operator==(const InstallPackage&) const = default;
};

void to_json(Json& out, const InstallPackage& value);

// The catalogue, built afresh (runs Codex detection). Fails with the first
// row's error; never returns a partial list.
Result<std::vector<InstallPackage>> install_packages(const Context& ctx);

// Whether `name` may be used as a file name inside the installers directory:
// fails with invalid_file_name or invalid_file_type (detail: the extension).
Result<void> validate_file_name(std::string_view name);

}  // namespace cxa::install
