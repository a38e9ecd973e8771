#include "http/root_store.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>

namespace cxa::embedded {
// Generated from the Mozilla root store (see cmake/embed_text.cmake).
extern const char kMozillaRootsPem[];
extern const std::size_t kMozillaRootsPemSize;
}  // namespace cxa::embedded

namespace cxa::http {

Result<std::string> trusted_roots_pem(const Settings& settings) {
  std::string bundle(embedded::kMozillaRootsPem, embedded::kMozillaRootsPemSize);
  if (!settings.extra_ca_file) return bundle;

  std::ifstream in(*settings.extra_ca_file, std::ios::binary);
  if (!in) return fail(AppError::file_from_errno(errno, settings.extra_ca_file->string()));
  // PEM blocks must start on their own line.
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(AppError::file_from_errno(errno, settings.extra_ca_file->string()));
  return bundle;
}

}  // namespace cxa::http
