// read_members on arbitrary contents of members.json, against nlohmann's reading of the text.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "scratch_folder.h"
#include "store/members_file.h"

namespace {

namespace fs = std::filesystem;
using Ordered = nlohmann::ordered_json;

bool is_utf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

std::size_t depth(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const auto& element : value) deepest = std::max(deepest, depth(element));
    return deepest + 1;
  }
  return 0;
}

// What nlohmann makes of the text, as the member list the file must give; false when that
// reading refuses the text or an element (or nests deeper than our reader's limit).
bool members_per_nlohmann(std::string_view text, std::vector<tovu::Member>& members) {
  // nlohmann skips a byte-order mark and stops at a NUL byte; both make the text no JSON.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return false;
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_array() || depth(value) >= 100) return false;
  for (const auto& element : value) {
    auto member = tovu::member_from_value(element);
    if (!member) return false;
    members.push_back(*member);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string root = scratch().path() + "/root";
  const std::string copy = scratch().path() + "/copy";
  fs::create_directories(root);
  write_file(root + "/members.json", text);

  const auto read = tovu::read_members(root);
  std::vector<tovu::Member> expected;
  const bool nlohmann_reads = members_per_nlohmann(text, expected);
  if (!read) {
    // Refusals reach the page as JSON strings.
    FUZZ_CHECK(!read.error().empty());
    FUZZ_CHECK(is_utf8(read.error()));
    FUZZ_CHECK(!nlohmann_reads);
    return 0;
  }
  // Whatever our reader takes, a strict JSON reader takes the same way.
  FUZZ_CHECK(nlohmann_reads);
  FUZZ_CHECK(*read == expected);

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
