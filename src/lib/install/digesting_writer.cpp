/*
 * Keeps a file and its digest in step: bytes are digested only after the write took them, and the
 * first write error blocks every later append and finish.
 */
#include "install/digesting_writer.hpp"

#include <utility>

namespace cxa::install {

Result<std::unique_ptr<DigestingWriter>> DigestingWriter::start(const std::filesystem::path& path) {
  DownloadFile file = CXA_TRY(DownloadFile::create(path));
  return std::unique_ptr<DigestingWriter>(new DigestingWriter(std::move(file)));
}

Result<void> DigestingWriter::append(std::string_view bytes) {
  if (error_) return fail(*error_);
  if (auto written = file_.write(bytes); !written) {
    error_ = written.error();
    return written;
  }
  digest_.update(bytes);
  return {};
}

Result<std::string> DigestingWriter::finish() {
  if (error_) return fail(*error_);
  // The digest is answered only once the file has finished without error.
  CXA_TRY(file_.finish());
  return digest_.finish_hex();
}

}  // namespace cxa::install
