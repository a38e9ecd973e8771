#include "codexconfig/backup_time.hpp"

#include <algorithm>
#include <ctime>

namespace cxa::codexconfig {
namespace {

constexpr std::size_t kStampSize = 15;  // "YYYYMMDD-HHMMSS"

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = (value * 10) + (c - '0');
  return value;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> backup_taken_at(std::string_view created_at) {
  // "YYYYMMDD-HHMMSS" and an optional "-NNN".
  if (created_at.size() > kStampSize) {
    if (created_at[kStampSize] != '-' || !all_digits(created_at.substr(kStampSize + 1))) {
      return std::nullopt;
    }
    created_at = created_at.substr(0, kStampSize);
  }
  if (created_at.size() != kStampSize || created_at[8] != '-' ||
      !all_digits(created_at.substr(0, 8)) || !all_digits(created_at.substr(9))) {
    return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = number(created_at.substr(0, 4)) - 1900;
  fields.tm_mon = number(created_at.substr(4, 2)) - 1;
  fields.tm_mday = number(created_at.substr(6, 2));
  fields.tm_hour = number(created_at.substr(9, 2));
  fields.tm_min = number(created_at.substr(11, 2));
  fields.tm_sec = number(created_at.substr(13, 2));
  fields.tm_isdst = -1;  // whichever the local rules say for that day
  std::tm normalised = fields;
  const std::time_t when = std::mktime(&normalised);
  // mktime moves fields that are out of range; a stamp that moved was no
  // time of the local clock.
  if (when == -1 || normalised.tm_year != fields.tm_year || normalised.tm_mon != fields.tm_mon ||
      normalised.tm_mday != fields.tm_mday || normalised.tm_hour != fields.tm_hour ||
      normalised.tm_min != fields.tm_min || normalised.tm_sec != fields.tm_sec) {
    return std::nullopt;
  }
  return std::chrono::system_clock::from_time_t(when);
}

BackupStampOrder backup_stamp_order(std::string_view stamp) {
  BackupStampOrder order{.taken_at = backup_taken_at(stamp), .ordinal = 1};
  // A valid stamp's "-NNN" is digits only; its count is kept small by the
  // writer, but a planted one may be long.
  if (order.taken_at && stamp.size() > kStampSize + 1) {
    const std::string_view digits = stamp.substr(kStampSize + 1);
    order.ordinal = digits.size() > 6 ? 999999 : number(digits);
  }
  return order;
}

bool taken_after(const BackupStampOrder& a, const BackupStampOrder& b) {
  if (!a.taken_at) return false;
  if (!b.taken_at) return true;
  if (*a.taken_at != *b.taken_at) return *a.taken_at > *b.taken_at;
  return a.ordinal > b.ordinal;
}

}  // namespace cxa::codexconfig
