#pragma once
// What the helper programs write and the tests expect, known to both sides.
#include <string>
#include <vector>

#include "store/local_time.h"
#include "store/records.h"

namespace tovu::testing {

// One clock reading for every request of the concurrent creators: same second, same name base.
inline LocalTime same_second() {
  LocalTime t;
  t.year = 2026, t.month = 3, t.day = 5, t.hour = 9, t.minute = 7, t.second = 2;
  t.nanosecond = 500'000'000;
  t.offset_seconds = 9 * 3600;
  return t;
}

inline constexpr const char* kSharedTitle = "同じ件名 #1";

// The request a creator writes for its `tag` and `index`; the body tells them apart.
inline Task creator_request(const std::string& tag, int index) {
  Task task;
  task.from = "佐藤";
  task.to = "鈴木";
  task.title = kSharedTitle;
  task.due = "2026-03-10";
  task.ref = "https://example.com/" + tag;
  task.body = tag + "-" + std::to_string(index);
  return task;
}

// The two member lists the killed writer alternates between.
inline std::vector<Member> members_a() {
  return {{"佐藤", "さとう", "😀"}, {"鈴木", "すずき", "🐱"}};
}
inline std::vector<Member> members_b() {
  return {{"佐藤", "さとう", "😀"},
          {"鈴木", "すずき", "🐱"},
          {"田中", "たなか", "🌸"},
          {"Ada \"Lovelace\"", "", "\\"}};
}

}  // namespace tovu::testing
