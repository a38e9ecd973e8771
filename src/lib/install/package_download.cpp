/*
 * Downloads one catalogue package into a temporary file and moves it to its final name after its
 * size and kind have been checked. download_package turns either outcome of fetch_package into a
 * result, and fetch_package drives a BodyStream through on_head, on_chunk and finish, in that
 * order. The stream's writer exists from an accepted head until a failure or discard, and on_chunk
 * and finish refuse to run without it. Body bytes gather in memory and are written and digested on
 * the worker pool, while progress is reported as chunks arrive.
 */
#include "install/package_download.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/display_text.hpp"
#include "core/redact.hpp"
#include "http/http_client.hpp"
#include "install/digesting_writer.hpp"
#include "install/disk_space.hpp"
#include "install/download_cadence.hpp"
#include "install/install_log.hpp"
#include "install/package_kind.hpp"
#include "install/progress_events.hpp"
#include "system/atomic_file.hpp"
#include "url/url_policy.hpp"

namespace cxa::install {
namespace {

struct DownloadedFile {
  std::string path;  // display text
  std::string sha256;
};

std::string size_text(const std::optional<std::uint64_t>& size) {
  return size ? std::to_string(*size) : std::string("未知");
}

// Failure to delete is ignored so that the caller's own error remains the one reported.
void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// One download in flight: the temporary file, the digest and the reporting
// marks, all set up once the response head has been accepted.
class BodyStream {
 public:
  // Keeps references to the context, batch and row, so all three must outlive the stream;
  // fetch_package holds it as a local while they are in scope.
  BodyStream(const Context& ctx, const BatchFiles& batch, const InstallPackage& row,
             std::filesystem::path temp_path)
      : ctx_(ctx), batch_(batch), row_(row), temp_path_(std::move(temp_path)) {}

  // The status, the final address and the announced size are checked before the writer is started,
  // so a refused response does not touch the temporary file.
  Result<void> on_head(const http::ResponseHead& head) {
    CXA_TRY(http::error_for_status(head));
    CXA_TRY(ensure_allowed_url(ctx_.settings, head.final_url));
    announced_ = head.content_length;
    // A server may announce no size; the running check in on_chunk then enforces the limit alone.
    if (announced_ && *announced_ > ctx_.settings.max_download_bytes) return fail(too_large());
    log("已连接下载源：" + to_display_text(head.final_url) + "，大小=" + size_text(announced_));
    writer_ = CXA_TRY(DigestingWriter::start(temp_path_));
    // pending_ holds less than one block whenever a chunk arrives, so a chunk of up to one block
    // fits without reallocation.
    pending_.reserve(2 * DigestingWriter::kBlockSize);
    // Restarted here so that connecting and redirects do not count towards the speed or the first
    // reporting interval.
    cadence_ = ProgressCadence(ctx_.clock.steady_now());
    return {};
  }

  // Gathers the body into batches of about DigestingWriter::kBlockSize bytes;
  // each full batch is written and digested on the worker pool.
  Task<Result<http::Next>> on_chunk(std::string_view chunk) {
    if (!writer_) co_return fail(not_started());
    // bytes_ grows only after this check and so never exceeds the limit, which keeps the
    // subtraction from wrapping. With a limit of 1,000 and 900 received, a chunk of 100 passes and
    // one of 101 is refused.
    if (chunk.size() > ctx_.settings.max_download_bytes - bytes_) {
      // Nothing of an oversized body is kept: it is not the installer.
      writer_.reset();
      remove_quietly(temp_path_);
      co_return fail(too_large());
    }
    pending_.append(chunk);
    if (pending_.size() >= DigestingWriter::kBlockSize) {
      if (Result<void> written = co_await write_batch(); !written) {
        // With the writer gone, a later on_chunk or finish fails as not started.
        writer_.reset();
        // bytes_ does not include this chunk yet, although it is already in pending_, so its size
        // is added for the failure report.
        co_return fail(settle_write_failure(std::move(written).error(), temp_path_, announced_,
                                            bytes_ + chunk.size()));
      }
    }
    bytes_ += chunk.size();
    const SteadyTime now = ctx_.clock.steady_now();
    if (cadence_.record_due(now)) {
      emit_download_progress(
          ctx_, batch_.session,
          downloading_record(row_.id, bytes_, announced_, cadence_.speed_at(now, bytes_)));
    }
    if (cadence_.log_due(now)) {
      log("下载中：" + row_.id + "，已下载=" + std::to_string(bytes_) +
          "，总大小=" + size_text(announced_) +
          "，速度=" + std::to_string(cadence_.speed_at(now, bytes_)) + "/s");
    }
    co_return http::Next::more;
  }

  // Steps after the last body byte: the last batch, sync, the size checks,
  // the digest, and the check that the file is the kind of installer its
  // name says; all of them on the worker pool.
  Task<Result<std::string>> finish() {
    if (!writer_) co_return fail(not_started());
    // Taken before the last write and the sync, so the reported speed leaves out that closing disk
    // work.
    final_speed_ = cadence_.speed_at(ctx_.clock.steady_now(), bytes_);
    co_return co_await on_pool(ctx_.pool, [this]() -> Result<std::string> {
      // The remainder is usually shorter than a block, and the digest would be wrong without it.
      Result<void> written = writer_->append(pending_);
      pending_.clear();
      // When the append failed, finish is skipped and the append's error is carried on as the
      // digest's, so one branch below handles both.
      Result<std::string> digest =
          written ? writer_->finish() : Result<std::string>(fail(std::move(written).error()));
      if (!digest) {
        writer_.reset();
        return fail(
            settle_write_failure(std::move(digest).error(), temp_path_, announced_, bytes_));
      }
      auto checked = check_received_size(bytes_, announced_, row_.name);
      // Runs only when the size is right, so a truncated file is reported as incomplete rather
      // than as the wrong kind.
      if (checked) checked = check_package_kind(temp_path_, row_.file_name, row_.name);
      if (!checked) {
        remove_quietly(temp_path_);
        return fail(std::move(checked).error());
      }
      return std::move(*digest);
    });
  }

  // Drops the partial file (a cancelled download keeps nothing).
  void discard() {
    writer_.reset();
    remove_quietly(temp_path_);
  }

  [[nodiscard]] std::uint64_t bytes() const { return bytes_; }
  [[nodiscard]] std::uint64_t final_speed() const { return final_speed_; }

 private:
  Task<Result<void>> write_batch() {
    // The coroutine stays suspended until the pool is done, so pending_ is not changed while it is
    // being written. It is cleared afterwards whether or not the write succeeded.
    Result<void> written =
        co_await on_pool(ctx_.pool, [this] { return writer_->append(pending_); });
    pending_.clear();
    co_return written;
  }

  [[nodiscard]] AppError too_large() const {
    return AppError::user("download_too_large", "下载的文件超过大小上限，已停止保存。", row_.name);
  }

  // Body bytes before an accepted head: the client broke its promise.
  [[nodiscard]] AppError not_started() const {
    return AppError::file_from_errno(EIO, temp_path_.string());
  }

  void log(const std::string& message) const {
    append_log_line(batch_.log_path, message, ctx_.clock.now());
  }

  const Context& ctx_;
  const BatchFiles& batch_;
  const InstallPackage& row_;
  std::filesystem::path temp_path_;
  std::optional<std::uint64_t> announced_;
  std::unique_ptr<DigestingWriter> writer_;
  std::string pending_;                    // body bytes not yet handed to the writer
  ProgressCadence cadence_{SteadyTime{}};  // restarted once the head is accepted
  std::uint64_t bytes_ = 0;
  std::uint64_t final_speed_ = 0;
};

// A batch without a stop source counts as not cancelled.
bool cancelled(const BatchFiles& batch) { return batch.stop && batch.stop->stop_requested(); }

// The pointer leads into catalogue, which must stay alive and unchanged while it is used; null
// means the id is not listed.
const InstallPackage* find_row(const std::vector<InstallPackage>& catalogue, std::string_view id) {
  const auto row =
      std::find_if(catalogue.begin(), catalogue.end(),
                   [&](const InstallPackage& candidate) { return candidate.id == id; });
  return row == catalogue.end() ? nullptr : &*row;
}

Task<Result<DownloadedFile>> fetch_package(const Context& ctx, const BatchFiles& batch,
                                           const std::vector<InstallPackage>& catalogue,
                                           std::string_view requested_id) {
  const InstallPackage* row = find_row(catalogue, requested_id);
  if (row == nullptr) {
    co_return fail(
        AppError::user("package_not_found", "安装包不在当前系统可选范围内。", requested_id));
  }
  // The address and file name come from the catalogue and are checked before any path is built
  // from the name or any request is sent.
  if (auto allowed = ensure_allowed_url(ctx.settings, row->url); !allowed) {
    co_return fail(std::move(allowed).error());
  }
  if (auto valid = validate_file_name(row->file_name); !valid) {
    co_return fail(std::move(valid).error());
  }
  const auto& dir = batch.workspace.installers_dir;
  const std::filesystem::path target = dir / row->file_name;
  // The suffix is appended to the whole name, "setup.dmg" becoming "setup.dmg.download", the same
  // name cleanup_installer_file looks for. Both paths share a directory, so the final move stays
  // within it.
  const std::filesystem::path temp = dir / (row->file_name + ".download");

  append_log_line(batch.log_path,
                  "准备下载：" + row->id + "，来源=" + to_display_text(row->url) +
                      "，目标=" + display_path(target) + "，临时文件=" + display_path(temp),
                  ctx.clock.now());
  emit_download_progress(ctx, batch.session, starting_record(row->id));

  BodyStream stream(ctx, batch, *row, temp);
  auto fetching = http::fetch_streaming(
      ctx.settings, http::Profile::download,
      http::Request{.url = row->url,
                    .headers = {},
                    .check_redirect = url_rule_for_redirects(ctx.settings),
                    .stop = batch.stop},
      [&](const http::ResponseHead& head) { return stream.on_head(head); },
      [&](std::string_view chunk) { return stream.on_chunk(chunk); });
  const Result<http::ResponseHead> fetched = co_await std::move(fetching);
  // A stall gets its own error code, with the transport's text kept as the detail.
  if (!fetched && fetched.error().network_fault() == NetworkFault::stalled) {
    co_return fail(AppError::user("download_stalled", "下载已停滞，请检查网络后重试。",
                                  fetched.error().display_text()));
  }
  // Tested before the general fetch error, so a transfer broken off by a cancel is reported as
  // cancelled and not as a network fault.
  if (cancelled(batch)) {
    stream.discard();
    co_return fail(download_cancelled());
  }
  if (!fetched) co_return fail(fetched.error());
  Result<std::string> sha256 = co_await stream.finish();
  if (!sha256) co_return fail(std::move(sha256).error());
  // A cancel may arrive while finish is syncing and checking. This is the last point at which it
  // is honoured; once the move starts, the download completes.
  if (cancelled(batch)) {
    stream.discard();
    co_return fail(download_cancelled());
  }
  // The target name is touched only here, after all checks, so an earlier failure leaves an
  // existing file of that name as it was.
  if (Result<void> moved =
          co_await on_pool(ctx.pool, [&] { return system::atomic_move(temp, target); });
      !moved) {
    co_return fail(std::move(moved).error());
  }

  append_log_line(batch.log_path,
                  "下载完成：" + row->id + "，文件=" + display_path(target) +
                      "，大小=" + std::to_string(stream.bytes()) + "，SHA-256=" + *sha256,
                  ctx.clock.now());
  emit_download_progress(ctx, batch.session,
                         complete_record(row->id, stream.bytes(), stream.final_speed(),
                                         display_path(target), *sha256));
  co_return DownloadedFile{display_path(target), std::move(*sha256)};
}

}  // namespace

AppError download_cancelled() { return AppError::user("download_cancelled", "下载已取消。"); }

Result<void> check_received_size(std::uint64_t received, std::optional<std::uint64_t> announced,
                                 std::string_view name) {
  if (received == 0) {
    return fail(AppError::user("empty_download", "下载到的文件为空，已停止保存。", name));
  }
  // An announced 500 bytes with 499 received fails here; without an announcement any size above
  // zero passes.
  if (announced && *announced != received) {
    return fail(
        AppError::user("download_incomplete", "下载大小与服务端声明不一致，已停止保存。", name));
  }
  return {};
}

// requested_id is taken by value so that the view passed to fetch_package stays valid across its
// suspensions.
Task<PackageDownloadResult> download_package(const Context& ctx, const BatchFiles& batch,
                                             const std::vector<InstallPackage>& catalogue,
                                             std::string requested_id) {
  const std::string log_path = display_path(batch.log_path);
  auto downloaded = co_await fetch_package(ctx, batch, catalogue, requested_id);
  if (downloaded) {
    co_return PackageDownloadResult{.package_id = std::string(requested_id),
                                    .ok = true,
                                    .path = std::move(downloaded->path),
                                    .sha256 = std::move(downloaded->sha256),
                                    .message = "下载完成。",
                                    .log_path = log_path};
  }
  // Every failure from fetch_package ends here, giving one log line, one error record and a result
  // with ok false. The text is redacted first because it also goes into the result's message.
  const std::string text = redact(downloaded.error().display_text());
  append_log_line(batch.log_path, "安装包 " + std::string(requested_id) + " 下载失败：" + text,
                  ctx.clock.now());
  emit_download_progress(ctx, batch.session, error_record(std::string(requested_id)));
  co_return PackageDownloadResult{.package_id = std::string(requested_id),
                                  .ok = false,
                                  .path = std::nullopt,
                                  .sha256 = std::nullopt,
                                  .message = text,
                                  .log_path = log_path};
}

}  // namespace cxa::install
