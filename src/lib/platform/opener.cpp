/*
 * Runs the platform's opener on one target and waits at most 20 seconds. A failed start is passed
 * on as it came, while a timeout or a bad exit status becomes an I/O error naming the program.
 */
#include "platform/opener.hpp"

#include "platform/process.hpp"

namespace cxa::platform {

Task<Result<void>> open_with_system(const PlatformConfig& config, std::string target) {
  ProcessSpec spec;
  spec.program = config.flavor == Flavor::macos ? macos_tool(config, "open")
                                                : std::filesystem::path("xdg-open");
  spec.args = {std::move(target)};
  spec.timeout = std::chrono::seconds(20);
  // spec is not moved, because its program is read again for the error text.
  auto running = run_process(spec);
  auto run = co_await std::move(running);
  const ProcessOutput output = CXA_CO_TRY(std::move(run));
  if (!output.succeeded()) {
    std::string context = spec.program.string();
    context += output.timed_out ? " did not finish"
                                : " exited with status " + std::to_string(output.exit_status);
    co_return fail(AppError::file(std::make_error_code(std::errc::io_error), std::move(context)));
  }
  co_return Result<void>{};
}

}  // namespace cxa::platform
