#pragma once

// The time a backup records: its stamp "YYYYMMDD-HHMMSS", with the "-NNN" of
// a later backup in the same second, read in local time. Plain logic.

#include <chrono>
#include <optional>
#include <string_view>

namespace cxa::codexconfig {

// The local time a backup's stamp names: "YYYYMMDD-HHMMSS", with or without
// the "-NNN" of a later backup in the same second. None for any other text
// and for a time the local clock never shows (the 30th of February, the hour
// skipped when summer time starts).
std::optional<std::chrono::system_clock::time_point> backup_taken_at(std::string_view created_at);

// Where a stamp sorts: stamps that name a time by that time and then by
// their "-NNN" (none counts as the first), every other text after them.
struct BackupStampOrder {
  std::optional<std::chrono::system_clock::time_point> taken_at;
  int ordinal = 1;
};

BackupStampOrder backup_stamp_order(std::string_view stamp);

// Whether `a` was taken after `b` by that order; false for two texts that
// name no time.
bool taken_after(const BackupStampOrder& a, const BackupStampOrder& b);

}  // namespace cxa::codexconfig
