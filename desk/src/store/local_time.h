#pragma once
// One reading of the local clock with its offset, and its two written forms.
#include <cstdint>
#include <string>

namespace tovu {

struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  int offset_seconds = 0;  // east of UTC
};

LocalTime read_local_clock();
// YYYYMMDDhhmmss
std::string file_stamp(const LocalTime& t);
// RFC 3339 with the local offset; fraction in 3, 6 or 9 digits, none when zero.
std::string rfc3339(const LocalTime& t);

}  // namespace tovu
