/*
 * Reads, writes, syncs and copies files through raw descriptors, turning failures into errors that
 * name the path. Configuration reads share one route: open_config_file checks type and size on the
 * open descriptor, then read_bounded counts the bytes again as they arrive, because the size seen
 * at opening can be out of date. Whole-file writers go through write_all and end with close_fd, so
 * that late write errors are reported.
 */
#include "system/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "core/display_text.hpp"
#include "system/file_status.hpp"
#include "system/unique_fd.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;

AppError too_large(const fs::path& path) {
  return AppError::user("config_too_large", "配置文件过大（超过 8 MiB），请检查后再试。",
                        display_path(path));
}

// Reads the rest of `fd`, handing each chunk to `take`; more than
// kMaxConfigFileBytes in all (a file still growing) is config_too_large.
template <typename Take>
Result<void> read_bounded(int fd, const fs::path& path, Take take) {
  std::array<char, 1 << 16> buffer{};
  std::uint64_t total = 0;
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error(path));
    }
    if (got == 0) return {};
    total += static_cast<std::uint64_t>(got);
    // Counted before the chunk is handed on, so `take` never gets bytes past the ceiling: a total
    // of 8388608 passes, 8388609 fails. Earlier chunks have already been delivered by then.
    if (total > kMaxConfigFileBytes) return fail(too_large(path));
    CXA_TRY(take(std::string_view(buffer.data(), static_cast<std::size_t>(got))));
  }
}

}  // namespace

Result<UniqueFd> open_config_file(const fs::path& path, LastLink links, struct stat* info) {
  // O_NONBLOCK: opening a named pipe or a device must not wait for a
  // writer; it has no effect on the regular file kept.
  const int flags = O_RDONLY | O_NONBLOCK | (links == LastLink::refuse ? O_NOFOLLOW : 0);
  UniqueFd fd = CXA_TRY(open_fd(path, flags));
  // The status comes from the descriptor, not the path, so the file checked is the file read even
  // if the name is replaced meanwhile.
  const struct stat status = CXA_TRY(descriptor_status(fd.get(), path));
  // open(2) accepts a directory for reading, so its error is made here rather than at the first
  // read.
  if (S_ISDIR(status.st_mode)) return fail(AppError::file_from_errno(EISDIR, display_path(path)));
  if (!S_ISREG(status.st_mode)) {
    return fail(AppError::user(
        "not_regular_file",
        "“" + display_path(path) + "”不是普通文件（可能是命名管道、设备或套接字），无法读取。"));
  }
  if (static_cast<std::uint64_t>(status.st_size) > kMaxConfigFileBytes) {
    return fail(too_large(path));
  }
  if (info != nullptr) *info = status;
  return fd;
}

Result<std::size_t> write_some(int fd, std::string_view bytes, const fs::path& what) {
  ssize_t written = -1;
  do {
    written = ::write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return fail(errno_error(what));
  return static_cast<std::size_t>(written);
}

Result<void> write_all(int fd, std::string_view bytes, const fs::path& what) {
  while (!bytes.empty()) {
    // A short write leaves the tail for the next turn: if 4 of 10 bytes are taken, the next call
    // offers the other 6.
    const std::size_t written = CXA_TRY(write_some(fd, bytes, what));
    if (written == 0) return fail(AppError::file_from_errno(ENOSPC, display_path(what)));
    bytes.remove_prefix(written);
  }
  return {};
}

Result<std::string> read_at(int fd, off_t offset, std::size_t size, const fs::path& what) {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's own position alone; buffer and offset both advance by `done`,
    // so a short read resumes where it stopped.
    const ssize_t got =
        ::pread(fd, bytes.data() + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(errno_error(what));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

Result<void> full_sync(int fd, const fs::path& what) {
#ifdef F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) return {};
#endif
  // Reached also when F_FULLFSYNC is defined but the call fails, as it may on a file system that
  // lacks it.
  if (::fsync(fd) != 0) return fail(errno_error(what));
  return {};
}

// Starts at the current position of `from_fd` and has no size ceiling, unlike read_bounded;
// syncing and closing are left to the caller.
Result<void> copy_descriptor(int from_fd, const fs::path& from, int to_fd, const fs::path& to) {
  std::array<char, 1 << 16> buffer{};
  while (true) {
    const ssize_t got = ::read(from_fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error(from));
    }
    if (got == 0) return {};
    CXA_TRY(write_all(to_fd, std::string_view(buffer.data(), static_cast<std::size_t>(got)), to));
  }
}

Result<std::string> read_file_bytes(const fs::path& path, LastLink links) {
  struct stat info {};
  const UniqueFd fd = CXA_TRY(open_config_file(path, links, &info));
  std::string bytes;
  // The size was held to the ceiling at opening, so this reserves for 8 MiB at most; append still
  // copes with a file that grew.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  CXA_TRY(read_bounded(fd.get(), path, [&](std::string_view chunk) -> Result<void> {
    bytes.append(chunk);
    return {};
  }));
  return bytes;
}

Result<std::string> read_utf8_file(const fs::path& path, LastLink links) {
  std::string text = CXA_TRY(read_file_bytes(path, links));
  if (!is_valid_utf8(text)) {
    return fail(AppError::file(std::make_error_code(std::errc::illegal_byte_sequence),
                               display_path(path) + ": stream did not contain valid UTF-8"));
  }
  return text;
}

Result<void> copy_file_keeping_mode(const fs::path& from, const fs::path& to) {
  struct stat info {};
  const UniqueFd source = CXA_TRY(open_config_file(from, LastLink::follow, &info));
  UniqueFd target = CXA_TRY(open_fd(to, O_WRONLY | O_CREAT | O_TRUNC, 0600));
  CXA_TRY(read_bounded(source.get(), from,
                       [&](std::string_view chunk) { return write_all(target.get(), chunk, to); }));
  // Set after the content, so a newly created copy stays private while it fills. fchmod ignores
  // the umask, and the mask drops the file type bits: 0100640 becomes 0640.
  if (::fchmod(target.get(), info.st_mode & 07777) != 0) return fail(errno_error(to));
  CXA_TRY(full_sync(target.get(), to));
  return close_fd(target, to);
}

Result<void> write_plain_file(const fs::path& path, std::string_view bytes) {
  UniqueFd fd = CXA_TRY(open_fd(path, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  CXA_TRY(write_all(fd.get(), bytes, path));
  return close_fd(fd, path);
}

Result<void> make_directories(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::file(ec, display_path(dir)));
  return {};
}

// Any failure counts as unreadable, not just a missing file: a parent folder that denies access
// gives false too.
bool metadata_readable(const fs::path& path) { return file_status(path).has_value(); }

}  // namespace cxa::system
