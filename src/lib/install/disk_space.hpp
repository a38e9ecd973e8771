#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace cxa::install {

// True for a write the disk refused because it (or the user's quota) is full.
bool is_out_of_space(const AppError& error);

// "3 MB": whole mebibytes, rounded up, at least 1.
std::string megabytes_text(std::uint64_t bytes);

// What a download answers when writing its partial file failed. Out of
// space: the partial file is removed (left behind, it would keep the disk
// full for the next write) and the answer is `disk_full`, saying how much
// room the whole file needs: the announced size, else at least the bytes
// received so far. Any other error is answered unchanged and the file kept.
AppError settle_write_failure(AppError error, const std::filesystem::path& partial,
                              std::optional<std::uint64_t> announced, std::uint64_t received);

}  // namespace cxa::install
