/*
 * Polls for a started installation and cleans up once it is found. start_completion_watch detaches
 * run_watch on the given loop; the coroutine owns its package, installer path and configuration
 * but borrows the context and the session. Each round waits, runs the configured detection, and
 * then either deletes the installer and ends or reports that it is still waiting. When the rounds
 * run out, the installer is left in place.
 */
#include "install/installer_watch.hpp"

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <exception>
#include <string>

#include "core/display_text.hpp"
#include "core/escaped_exception.hpp"
#include "install/install_log.hpp"
#include "install/installer_cleanup.hpp"
#include "install/progress_events.hpp"
#include "install/session_state.hpp"
#include "platform/detection.hpp"

namespace cxa::install {
namespace {

struct Watch {
  const Context& ctx;
  // May be null, in which case log writes nothing.
  SessionStore* session;
  InstallPackage package;
  std::filesystem::path installer;

  // Log lines follow the session's current log; none before the first batch.
  void log(const std::string& message) const {
    if (session == nullptr) return;
    if (auto path = install_session_log_path(*session)) {
      append_log_line(*path, message, ctx.clock.now());
    }
  }

  void report_installing(std::string message) const {
    emit_download_progress(
        ctx, session, installing_record(package.id, display_path(installer), std::move(message)));
  }
};

Task<void> run_watch(Watch watch, WatchConfig config) {
  const Context& ctx = watch.ctx;
  const std::string& id = watch.package.id;
  const WatchTarget target = watch_target_for(id);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (int attempt = 1; attempt <= config.attempts; ++attempt) {
    // The wait precedes the check, so the first detection comes one interval after the start. The
    // defaults give 120 × 3 s = 360 s of waiting, plus the time the detections take.
    timer.expires_after(config.interval);
    co_await timer.async_wait(asio::use_awaitable);
    if (co_await config.detect(ctx, target)) {
      // Deleting can block, so it leaves the loop's thread. The lambda borrows watch, which lives
      // in this suspended frame until the pool answers.
      const std::string report =
          co_await on_pool(ctx.pool, [&] { return cleanup_installer_file(watch.installer); });
      std::string line = "已检测到安装完成：" + id + "。";
      line += report;
      watch.log(line);
      emit_download_progress(ctx, watch.session,
                             installed_record(id, display_path(watch.installer)));
      co_return;
    }
    watch.log("第 " + std::to_string(attempt) + " 次检测：" + id + " 尚未安装完成。");
    watch.report_installing("正在等待安装完成。");
  }
  watch.log("等待超时：" + id + " 还没有检测到安装完成。");
  watch.report_installing("还没有检测到安装完成，可稍后刷新状态。");
}

}  // namespace

WatchTarget watch_target_for(std::string_view package_id) {
  // The hyphen is part of the match: an id of just "codex" gives none.
  if (package_id.starts_with("codex-")) return WatchTarget::codex;
  if (package_id.starts_with("flclash-")) return WatchTarget::flclash;
  return WatchTarget::none;
}

Task<bool> detect_installed(const Context& ctx, WatchTarget target) {
  switch (target) {
    case WatchTarget::codex:
      co_return (co_await platform::detect_codex(ctx.platform, user_home(ctx))).found();
    case WatchTarget::flclash:
      co_return platform::detect_flclash(ctx.platform, user_home(ctx));
    case WatchTarget::none:
      co_return false;
  }
  co_return false;
}

void start_completion_watch(const asio::any_io_executor& loop, const Context& ctx,
                            SessionStore* session, const InstallPackage& package,
                            std::filesystem::path installer, WatchConfig config) {
  // Without this, run_watch would skip its loop and report a timeout without having checked once.
  if (config.attempts <= 0) return;
  asio::co_spawn(loop,
                 run_watch(Watch{ctx, session, package, std::move(installer)}, std::move(config)),
                 [](const std::exception_ptr& escaped) {
                   // The handler also runs after a normal end, with a null pointer. Nobody awaits
                   // a detached coroutine, so an exception is logged here instead of escaping into
                   // the loop.
                   if (!escaped) return;
                   try {
                     std::rethrow_exception(escaped);
                   } catch (...) {
                     log_escaped_exception("an installer watch", describe_current_exception());
                   }
                 });
}

}  // namespace cxa::install
