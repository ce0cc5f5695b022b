/*
 * Checks that run_memory_script places the listing after `seen: ` as a JSON string literal that
 * uses only printable ASCII and parses back to the exact listing. It also checks that a fresh
 * start yields null and `started: false`.
 */
#include "shell/run_memory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace tovu {
namespace {

// The script's value of `seen`: the text between "seen: " and the line's closing comma.
std::string seen_in(const std::string& script) {
  // 6 is the length of "seen: ", so start points at the first character of the value.
  const auto start = script.find("seen: ") + 6;
  return script.substr(start, script.find(",\n", start) - start);
}

TEST(RunMemoryScript, HandsTheListingBackAsOneAsciiStringThatReadsAsWritten) {
  const std::string listings[] = {
      R"([{"title":"見積書","from":"田中"}])",
      R"(["\"); window.x = 1; (\"", "</script>", "\\", "a)JS\"b"])",
      "[\"\xE2\x80\xA8 line and paragraph separators \xE2\x80\xA9\"]",
  };
  for (const auto& listing : listings) {
    const std::string literal = seen_in(run_memory_script(true, listing));
    for (const char c : literal) {
      // Every byte must lie in 0x20 to 0x7E. Multibyte UTF-8, quotes that could close the script
      // and control characters must therefore appear only as escapes.
      EXPECT_TRUE(c >= 0x20 && c < 0x7f) << listing;
    }
    const auto read = nlohmann::json::parse(literal);
    ASSERT_TRUE(read.is_string()) << listing;
    EXPECT_EQ(read.get<std::string>(), listing);
  }
}

TEST(RunMemoryScript, AFreshStartHasNothingToGoOnFrom) {
  const std::string script = run_memory_script(false, "");
  EXPECT_EQ(seen_in(script), "null");
  EXPECT_NE(script.find("started: false,"), std::string::npos);
  EXPECT_NE(run_memory_script(true, "[]").find("started: true,"), std::string::npos);
}

}  // namespace
}  // namespace tovu
