/*
 * Runs one download batch at a time and records it in the session. run_download_batch resolves the
 * workspace, logs the request, claims the session through start_batch, waits for download_all and
 * then releases the session again. The packages are downloaded in turn, and one that fails becomes
 * a result with ok false instead of ending the batch. cancel_download reaches the running batch
 * through the StopSignal both share: each batch makes its own, and the session lets go of it when
 * the batch ends.
 */
#include "install/download_batch.hpp"

#include <algorithm>
#include <system_error>

#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "core/redact.hpp"
#include "install/install_log.hpp"
#include "install/package_download.hpp"
#include "install/session_state.hpp"
#include "install/workspace.hpp"

namespace cxa::install {
namespace {

AppError state_locked() { return AppError::user("state_locked", "安装任务状态暂时不可用。"); }

std::string joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) {
    if (!text.empty()) text += ", ";
    text += id;
  }
  return text;
}

// Marks the session running for this batch, or refuses.
Result<void> start_batch(SessionStore& session, const std::vector<std::string>& ids,
                         const BatchFiles& batch) {
  bool already_running = false;
  const bool available = session.with_lock([&](InstallSessionState& state) {
    // The check and the claim happen under one lock, so two requests cannot both start. A refused
    // one leaves the running batch's ids, progress and log path as they are.
    if (state.running) {
      already_running = true;
      return;
    }
    state.running = true;
    state.selected_ids = ids;
    state.progress.clear();
    state.last_result.reset();
    state.log_path = batch.log_path;
    state.stop = batch.stop;
  });
  if (!available) return fail(state_locked());
  if (already_running) {
    return fail(AppError::user("download_running", "已有下载任务正在进行，请稍等。"));
  }
  return {};
}

PackageDownloadResult not_started(const std::string& id, const BatchFiles& batch) {
  return PackageDownloadResult{.package_id = id,
                               .ok = false,
                               .path = std::nullopt,
                               .sha256 = std::nullopt,
                               .message = download_cancelled().display_text(),
                               .log_path = display_path(batch.log_path)};
}

// Holds its arguments by reference across every wait, so the caller must keep them alive until it
// ends; run_download_batch does so by awaiting it.
Task<Result<DownloadBatchResult>> download_all(const Context& ctx, const BatchFiles& batch,
                                               const std::vector<std::string>& ids,
                                               const CatalogueSource& catalogue) {
  std::error_code error;
  std::filesystem::create_directories(batch.workspace.installers_dir, error);
  if (error) co_return fail(AppError::file(error, batch.workspace.installers_dir.string()));
  // The catalogue may look for programs on disk: on the pool.
  Result<std::vector<InstallPackage>> rows =
      co_await on_pool(ctx.pool, [&] { return catalogue(ctx.settings); });
  // An error up to here fails the batch as a whole; from here on each id gets its own result, in
  // the order asked.
  if (!rows) co_return fail(std::move(rows).error());

  std::vector<PackageDownloadResult> results;
  results.reserve(ids.size());
  for (const auto& id : ids) {
    // Asked before each package, so with three ids and a stop during the second, the third gets a
    // not_started result and the answer still has three entries.
    if (batch.stop->stop_requested()) {
      // Cancelled: the rest are not started, and say so.
      append_log_line(batch.log_path, "安装包 " + id + " 未开始：下载已取消。", ctx.clock.now());
      results.push_back(not_started(id, batch));
      continue;
    }
    auto downloading = download_package(ctx, batch, *rows, id);
    results.push_back(co_await std::move(downloading));
  }

  DownloadBatchResult result =
      batch_result(std::move(results), display_path(batch.workspace.installers_dir),
                   display_path(batch.log_path));
  append_log_line(
      batch.log_path,
      result.ok ? "下载阶段完成：全部安装包下载成功。" : "下载阶段完成：部分安装包下载失败。",
      ctx.clock.now());
  co_return result;
}

}  // namespace

CXA_JSON_ANSWER(CancelDownloadResult, cancelled)

Result<CancelDownloadResult> cancel_download(SessionStore& session) {
  std::shared_ptr<http::StopSignal> stop;
  const bool available = session.with_lock([&](InstallSessionState& state) {
    // A stop is picked up only from a running batch; without one the pointer stays null and the
    // answer is false, not an error.
    if (state.running) stop = state.stop;
  });
  if (!available) return fail(state_locked());
  if (!stop) return CancelDownloadResult{.cancelled = false};
  // Requested after the lock is released, so nothing that reacts to the stop runs under it. The
  // copied shared_ptr keeps the signal alive even when the batch ends in between.
  stop->request_stop(download_cancelled());
  return CancelDownloadResult{.cancelled = true};
}

DownloadBatchResult batch_result(std::vector<PackageDownloadResult> results,
                                 std::string downloads_dir, std::string log_path) {
  // An empty list would count as ok, but run_download_batch refuses an empty selection before it
  // gets here.
  const bool ok = std::all_of(results.begin(), results.end(),
                              [](const PackageDownloadResult& result) { return result.ok; });
  return DownloadBatchResult{
      .ok = ok,
      .message = ok ? "所选安装包已下载到安装目录，请打开安装包并按系统提示完成安装。"
                    : "部分安装包没有下载完成，详情已写入日志。",
      .downloads_dir = std::move(downloads_dir),
      .log_path = std::move(log_path),
      .results = std::move(results)};
}

Task<Result<DownloadBatchResult>> run_download_batch(const Context& ctx, SessionStore& session,
                                                     std::vector<std::string> package_ids,
                                                     CatalogueSource catalogue) {
  if (package_ids.empty()) {
    co_return fail(AppError::user("no_package_selected", "请至少选择一个安装包。"));
  }
  Result<InstallWorkspace> workspace = install_workspace(ctx);
  if (!workspace) co_return fail(std::move(workspace).error());
  const BatchFiles batch{.workspace = *workspace,
                         .log_path = workspace->logs_dir / install_log_file_name(ctx.clock.now()),
                         .stop = http::StopSignal::make(),
                         .session = &session};
  // Written before the session is asked, so a refused request leaves its line too.
  append_log_line(batch.log_path,
                  "开始安装任务。系统=" + ctx.target.os_name + "，架构=" + ctx.target.arch +
                      "，安装目录=" + display_path(workspace->installers_dir) +
                      "，选择=" + joined(package_ids),
                  ctx.clock.now());
  // On refusal `running` must not be cleared: it may belong to another batch.
  if (auto started = start_batch(session, package_ids, batch); !started) {
    co_return fail(std::move(started).error());
  }

  auto result = co_await download_all(ctx, batch, package_ids, catalogue);
  // An error is logged but not returned yet: the session must first be released below, or later
  // batches would be refused as already running.
  if (!result) {
    append_log_line(batch.log_path, "安装任务异常结束：" + redact(result.error().display_text()),
                    ctx.clock.now());
  }
  const bool available = session.with_lock([&](InstallSessionState& state) {
    state.running = false;
    state.stop.reset();
    // After a failed batch last_result is left as start_batch reset it.
    if (result) state.last_result = *result;
  });
  if (!available) co_return fail(state_locked());
  co_return result;
}

}  // namespace cxa::install
