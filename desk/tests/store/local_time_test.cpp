#include "store/local_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "zone_guard.h"

namespace tovu {
namespace {

LocalTime at(std::uint32_t nanosecond, int offset_seconds) {
  return LocalTime{2026, 3, 5, 9, 7, 2, nanosecond, offset_seconds};
}

TEST(Rfc3339, FractionAndOffsetForms) {
  const struct {
    LocalTime time;
    const char* expected;
  } cases[] = {
      {at(500'000'000, 9 * 3600), "2026-03-05T09:07:02.500+09:00"},
      {at(0, 9 * 3600), "2026-03-05T09:07:02+09:00"},
      {at(1'000'000, 0), "2026-03-05T09:07:02.001+00:00"},
      {at(123'456'000, 0), "2026-03-05T09:07:02.123456+00:00"},
      {at(1'000, 0), "2026-03-05T09:07:02.000001+00:00"},
      {at(123'456'789, 0), "2026-03-05T09:07:02.123456789+00:00"},
      {at(1, 0), "2026-03-05T09:07:02.000000001+00:00"},
      {at(0, -(3 * 3600 + 30 * 60)), "2026-03-05T09:07:02-03:30"},
      {at(0, 5 * 3600 + 45 * 60), "2026-03-05T09:07:02+05:45"},
      {at(0, -20), "2026-03-05T09:07:02+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339(c.time), c.expected);
}

TEST(FileStamp, FourteenDigitsPadded) {
  EXPECT_EQ(file_stamp(at(500'000'000, 9 * 3600)), "20260305090702");
  EXPECT_EQ(file_stamp(LocalTime{999, 12, 31, 23, 59, 59, 0, 0}), "09991231235959");
}

// Whole seconds since the epoch that the reading's local fields and offset stand for.
std::time_t epoch_of(const LocalTime& t) {
  std::tm fields{};
  fields.tm_year = t.year - 1900;
  fields.tm_mon = t.month - 1;
  fields.tm_mday = t.day;
  fields.tm_hour = t.hour;
  fields.tm_min = t.minute;
  fields.tm_sec = t.second;
  return ::timegm(&fields) - t.offset_seconds;
}

// Whole seconds on the clock the reading comes from: std::time may read a coarser clock that lags
// it by a tick, and so put "after" a second before the reading.
std::time_t clock_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(ReadLocalClock, FollowsTheZone) {
  const struct {
    const char* zone;
    int offset_seconds;
  } zones[] = {{"JST-9", 9 * 3600}, {"XYZ+3:30", -(3 * 3600 + 30 * 60)}, {"UTC0", 0}};
  for (const auto& z : zones) {
    testing::ZoneGuard guard(z.zone);
    const std::time_t before = clock_seconds();
    const LocalTime now = read_local_clock();
    const std::time_t after = clock_seconds();
    EXPECT_EQ(now.offset_seconds, z.offset_seconds) << z.zone;
    EXPECT_GE(epoch_of(now), before) << z.zone;
    EXPECT_LE(epoch_of(now), after) << z.zone;
    EXPECT_LT(now.nanosecond, 1'000'000'000u);
  }
}

}  // namespace
}  // namespace tovu
