#include "platform/opener.hpp"

#include "platform/process.hpp"

namespace cxa::platform {

Result<void> open_with_system(const PlatformConfig& config, const std::string& target) {
  ProcessSpec spec;
  spec.program = config.flavor == Flavor::macos ? macos_tool(config, "open")
                                                : std::filesystem::path("xdg-open");
  spec.args = {target};
  spec.timeout = std::chrono::seconds(20);
  const ProcessOutput output = CXA_TRY(run_process(spec));
  if (!output.succeeded()) {
    std::string context = spec.program.string();
    context += output.timed_out ? " did not finish"
                                : " exited with status " + std::to_string(output.exit_status);
    return fail(AppError::file(std::make_error_code(std::errc::io_error), std::move(context)));
  }
  return {};
}

}  // namespace cxa::platform
