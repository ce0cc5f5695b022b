#include "shell/reload_limit.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovu {
namespace {

using std::chrono::seconds;

// Reloads asked for at these seconds, with at most 3 within 300 s: which are allowed.
struct Case {
  const char* name;
  std::vector<int> at;
  std::vector<bool> allowed;
};

TEST(ReloadLimit, AllowsAFewWithinTheStretchThenNoneUntilTheOldestIsOutOfIt) {
  const Case cases[] = {
      {"one now and then", {0, 400, 900, 1500, 2000}, {true, true, true, true, true}},
      {"a page that ends at every load", {0, 2, 4, 6, 8}, {true, true, true, false, false}},
      {"refused ones are not counted",
       {0, 1, 2, 3, 299, 300},
       {true, true, true, false, false, true}},
      {"the stretch slides",
       {0, 100, 200, 299, 300, 399, 400},
       {true, true, true, false, true, false, true}},
      {"same moment", {5, 5, 5, 5}, {true, true, true, false}},
  };
  for (const Case& c : cases) {
    ReloadLimit limit(3, seconds(300));
    const ReloadLimit::Clock::time_point start{};
    std::vector<bool> allowed;
    for (int at : c.at) {
      allowed.push_back(limit.allow(start + seconds(at)));
      // A refused reload is allowed again at the time the limit names, and not a second before.
      if (!allowed.back()) {
        ReloadLimit later = limit;
        EXPECT_FALSE(later.allow(later.next_allowed() - seconds(1))) << c.name << " at " << at;
        EXPECT_TRUE(later.allow(later.next_allowed())) << c.name << " at " << at;
      }
    }
    EXPECT_EQ(allowed, c.allowed) << c.name;
  }
}

}  // namespace
}  // namespace tovu
