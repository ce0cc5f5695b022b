/*
 * Reads the wall clock once and turns it into local calendar fields and the zone's offset east of
 * UTC. file_stamp writes those fields as fourteen digits for file names; rfc3339 writes them with
 * a trimmed fraction and a rounded offset.
 */
#include "store/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tovu {

LocalTime read_local_clock() {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  // floor rather than truncation keeps the fraction between 0 and 999,999,999 ns, even for
  // instants before the epoch.
  const auto whole_seconds = floor<seconds>(since_epoch);
  const auto fraction = duration_cast<nanoseconds>(since_epoch - whole_seconds);

  // Re-read the zone on every reading so a change of the system's zone is seen without a restart.
  tzset();
  const std::time_t seconds_value = static_cast<std::time_t>(whole_seconds.count());
  std::tm local{};
  localtime_r(&seconds_value, &local);

  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.nanosecond = static_cast<std::uint32_t>(fraction.count());
  // tm_gmtoff comes from the same localtime_r call, so the offset matches the zone in force at
  // that instant, daylight saving included.
  t.offset_seconds = static_cast<int>(local.tm_gmtoff);
  return t;
}

std::string file_stamp(const LocalTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

namespace {

// "", ".123", ".123456" or ".123456789": the shortest of the three that holds the fraction exactly.
std::string fraction_text(std::uint32_t nanosecond) {
  // For example, 120,000 ns is not a whole number of milliseconds but is of microseconds, so it
  // gives ".000120".
  if (nanosecond == 0) return "";
  char text[16];
  if (nanosecond % 1'000'000 == 0) {
    std::snprintf(text, sizeof text, ".%03u", nanosecond / 1'000'000);
  } else if (nanosecond % 1'000 == 0) {
    std::snprintf(text, sizeof text, ".%06u", nanosecond / 1'000);
  } else {
    std::snprintf(text, sizeof text, ".%09u", nanosecond);
  }
  return text;
}

// "+09:00", "-03:30", "+00:00" (never "Z"); an offset with seconds is rounded to the minute.
std::string offset_text(int offset_seconds) {
  const long magnitude = offset_seconds < 0 ? -static_cast<long>(offset_seconds) : offset_seconds;
  // Adding 30 rounds half a minute up. An offset of -20 s gives 0 minutes, and the sign test then
  // writes "+00:00" rather than "-00:00".
  const long minutes = (magnitude + 30) / 60;
  const char sign = offset_seconds < 0 && minutes != 0 ? '-' : '+';
  char text[16];
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", sign, minutes / 60, minutes % 60);
  return text;
}

}  // namespace

std::string rfc3339(const LocalTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text + fraction_text(t.nanosecond) + offset_text(t.offset_seconds);
}

}  // namespace tovu
