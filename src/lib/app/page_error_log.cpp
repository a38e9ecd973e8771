/*
 * Shapes a fault reported by the page into one line of bounded length and appends it to a log in
 * the install workspace, stamped with the context's clock. If the workspace cannot be had, that
 * error is returned and nothing is written.
 */
#include "app/page_error_log.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "install/install_log.hpp"
#include "install/workspace.hpp"

namespace cxa::app {
namespace {

constexpr std::size_t kMaxPartCharacters = 80;
constexpr std::size_t kMaxMessageCharacters = 2000;

std::string one_line(std::string_view text, std::size_t characters) {
  std::string line = cut_to_characters(text, characters);
  // Replaces byte for byte, so the length stays as cut and "\r\n" becomes two spaces.
  std::ranges::replace_if(
      line, [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

}  // namespace

std::string page_error_line(std::string_view part, std::string_view message) {
  return "[" + one_line(part, kMaxPartCharacters) + "] " + one_line(message, kMaxMessageCharacters);
}

Result<void> report_page_error(Context& ctx, const std::string& part, const std::string& message) {
  const install::InstallWorkspace workspace = CXA_TRY(install::install_workspace(ctx));
  install::append_log_line(workspace.logs_dir / kPageErrorLogName, page_error_line(part, message),
                           ctx.clock.now());
  return {};
}

}  // namespace cxa::app
