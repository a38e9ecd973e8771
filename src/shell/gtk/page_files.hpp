#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cxa::shell {

// One file of the page, ready to serve.
struct PageFile {
  std::string body;
  std::string content_type;  // "text/html; charset=utf-8", …
};

// Looks a page file up by its path ("/index.html", "/assets/…"); none when
// there is no such file.
using PageFiles = std::function<std::optional<PageFile>(std::string_view path)>;

// The page compiled into the executable, decompressed on each request.
PageFiles embedded_page_files();

}  // namespace cxa::shell
