#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"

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

CXA_JSON_ANSWER_DECLARE(InstallPackage);

// The catalogue as a download or an opened installer looks its rows up by
// id: built afresh, without Codex detection (no row marked installed; the
// page's list comes from get_install_packages). Fails with the first row's
// error; never returns a partial list.
Result<std::vector<InstallPackage>> install_packages(const Settings& settings);

// The two rows for the given settings and Codex detection result.
Result<std::vector<InstallPackage>> catalogue_rows(const Settings& settings, bool codex_detected);

// Checks a row's URL against the outbound rule and its file name, then fills
// in `source_host` from the URL. Errors pass through unchanged.
Result<InstallPackage> install_package(const Settings& settings, InstallPackage row);

// Whether `name` may be stored inside the installers directory: fails with
// invalid_file_name (empty, longer than 160 bytes, a path separator, "..",
// a leading ".", a control character) or invalid_file_type (the extension is
// not dmg, pkg, exe or msix in any letter case; the detail is the extension
// in lower case).
Result<void> validate_file_name(std::string_view name);

}  // namespace cxa::install
