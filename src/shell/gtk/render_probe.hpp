#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cxa::shell {

// Start-up timing for the benchmarks. With CXA_RENDER_PROBE=1 in the
// environment the window opens a "cxaRenderProbe" message channel; the page
// posts its timings there once its first refresh has been painted, and the
// app prints one line on standard error and ends. Without the variable the
// channel does not exist and the page's report goes nowhere.
inline constexpr std::string_view kRenderProbeEnv = "CXA_RENDER_PROBE";
inline constexpr std::string_view kRenderProbeChannel = "cxaRenderProbe";
inline constexpr std::string_view kRenderProbePrefix = "render-probe ";

// The line for the page's report `text` (JSON: timeOrigin, renderMs and
// refreshMs, all numbers, and "phases", an object of the start-up phases'
// times) received at `epoch_ns` nanoseconds since the Unix epoch: the prefix,
// then one JSON object with those fields and "epochNs". A field that is
// missing or not a number comes out as null; of the phases only script,
// answers, commit and layout with numbers are kept. A report that is not a
// JSON object gives nothing.
[[nodiscard]] std::optional<std::string> render_probe_line(std::int64_t epoch_ns,
                                                           std::string_view text);

// Opens the channel on `manager` when the environment asks for it.
void install_render_probe(WebKitUserContentManager* manager);

}  // namespace cxa::shell
