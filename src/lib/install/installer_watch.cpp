#include "install/installer_watch.hpp"

#include <memory>
#include <string>

#include "core/display_text.hpp"
#include "core/worker_pool.hpp"
#include "install/install_log.hpp"
#include "install/installer_cleanup.hpp"
#include "install/progress_events.hpp"
#include "install/session_state.hpp"
#include "platform/detection.hpp"

namespace cxa::install {
namespace {

struct Watch {
  const Context& ctx;
  InstallPackage package;
  std::filesystem::path installer;
  WatchConfig config;
  int attempt = 0;

  // Log lines follow the session's current log; none before the first batch.
  void log(const std::string& message) const {
    if (ctx.session == nullptr) return;
    if (auto path = install_session_log_path(*ctx.session)) {
      append_log_line(*path, message, ctx.clock.now());
    }
  }

  void report_installing(std::string message) const {
    emit_download_progress(
        ctx, installing_record(package.id, display_path(installer), std::move(message)));
  }
};

void schedule_check(const std::shared_ptr<Watch>& watch);

void check(const std::shared_ptr<Watch>& watch) {
  const int attempt = ++watch->attempt;
  const Context& ctx = watch->ctx;
  const std::string& id = watch->package.id;
  if (watch->config.detect(ctx, watch_target_for(id))) {
    const std::string report = cleanup_installer_file(watch->installer);
    watch->log("已检测到安装完成：" + id + "。" + report);
    emit_download_progress(ctx, installed_record(id, display_path(watch->installer)));
    return;
  }
  watch->log("第 " + std::to_string(attempt) + " 次检测：" + id + " 尚未安装完成。");
  watch->report_installing("正在等待安装完成。");
  if (attempt < watch->config.attempts) {
    schedule_check(watch);
    return;
  }
  watch->log("等待超时：" + id + " 还没有检测到安装完成。");
  watch->report_installing("还没有检测到安装完成，可稍后刷新状态。");
}

void schedule_check(const std::shared_ptr<Watch>& watch) {
  watch->ctx.pool->post_after(watch->config.interval, [watch] { check(watch); });
}

}  // namespace

WatchTarget watch_target_for(std::string_view package_id) {
  if (package_id.starts_with("codex-")) return WatchTarget::codex;
  if (package_id.starts_with("flclash-")) return WatchTarget::flclash;
  return WatchTarget::none;
}

bool detect_installed(const Context& ctx, WatchTarget target) {
  switch (target) {
    case WatchTarget::codex:
      return platform::detect_codex(ctx).found();
    case WatchTarget::flclash:
      return platform::detect_flclash(ctx);
    case WatchTarget::none:
      return false;
  }
  return false;
}

void start_completion_watch(const Context& ctx, const InstallPackage& package,
                            std::filesystem::path installer, WatchConfig config) {
  if (ctx.pool == nullptr || config.attempts <= 0) return;
  schedule_check(
      std::make_shared<Watch>(Watch{ctx, package, std::move(installer), std::move(config), 0}));
}

}  // namespace cxa::install
