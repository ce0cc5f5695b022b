// read_members on arbitrary contents of members.json, against nlohmann's reading of the text.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "scratch_folder.h"
#include "store/limits.h"
#include "store/members_file.h"

namespace {

namespace fs = std::filesystem;
using Ordered = nlohmann::ordered_json;

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

// Nesting depth, the outer array counting as one.
std::size_t depth(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const auto& element : value) deepest = std::max(deepest, depth(element));
    return deepest + 1;
  }
  return 0;
}

bool has_infinity(const nlohmann::json& value) {
  if (value.is_number_float()) return std::isinf(value.get<double>());
  if (!value.is_structured()) return false;
  for (const auto& element : value) {
    if (has_infinity(element)) return true;
  }
  return false;
}

// What the file must give, by nlohmann's reading of the same text.
struct Expected {
  bool too_large = false;  // more bytes or members than any member list holds
  bool array = false;      // false: no JSON array as our reader takes it, refused with a position
  std::optional<std::string> refusal;  // the first refused element's text
  std::vector<tovu::Member> members;
};

Expected expected_reading(std::string_view text) {
  Expected expected;
  if (text.size() > tovu::kMaxMembersFileBytes) {
    expected.too_large = true;
    return expected;
  }
  // nlohmann skips a byte-order mark and stops at a NUL byte; it takes numbers too large for a
  // double as infinity; it has no nesting limit. Our reader refuses all four.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos)
    return expected;
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_array() || depth(value) >= 128 || has_infinity(value)) {
    return expected;
  }
  expected.array = true;
  if (value.size() > tovu::kMaxMembers) {
    expected.too_large = true;
    return expected;
  }
  for (const auto& element : value) {
    auto member = tovu::member_from_value(element);
    if (!member) {
      expected.refusal = member.error();
      break;
    }
    expected.members.push_back(*member);
  }
  return expected;
}

// Our reader keeps -0 floating point, so its texts name it "floating point `-0.0`"; nlohmann
// makes it the integer 0.
std::string same_zero(std::string text) {
  constexpr std::string_view kFloat = "floating point `-0.0`";
  const std::size_t at = text.find(kFloat);
  if (at != std::string::npos) text.replace(at, kFloat.size(), "integer `0`");
  return text;
}

// " at line L column C" at the end.
bool ends_with_position(const std::string& text) {
  static const std::regex position(".* at line [1-9][0-9]* column [0-9]+$");
  return std::regex_match(text, position);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string root = scratch().path() + "/root";
  const std::string copy = scratch().path() + "/copy";
  fs::create_directories(root);
  write_file(root + "/members.json", text);

  const auto read = tovu::read_members(root);
  const Expected expected = expected_reading(text);
  if (!read) {
    // Refusals reach the page as JSON strings.
    FUZZ_CHECK(!read.error().empty());
    FUZZ_CHECK(is_utf8(read.error()));
    if (expected.too_large) {
      FUZZ_CHECK(read.error() == "File too large (os error 27)");
    } else if (!is_utf8(std::string(text))) {
      FUZZ_CHECK(read.error() == "stream did not contain valid UTF-8");
    } else if (expected.array) {
      FUZZ_CHECK(expected.refusal == same_zero(read.error()));
    } else {
      FUZZ_CHECK(ends_with_position(read.error()));
    }
    return 0;
  }
  // Whatever our reader takes, a strict JSON reader takes the same way.
  FUZZ_CHECK(expected.array && !expected.refusal && !expected.too_large);
  FUZZ_CHECK(*read == expected.members);

  // The list written back is the pretty layout and reads back the same.
  FUZZ_CHECK(tovu::write_members(copy, *read).ok());
  std::ifstream in(copy + "/members.json", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FUZZ_CHECK(written == tovu::render_members(*read));
  FUZZ_CHECK(Ordered::parse(written).dump(2) == written);
  const auto again = tovu::read_members(copy);
  FUZZ_CHECK(again.ok() && *again == *read);
  return 0;
}
