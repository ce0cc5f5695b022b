#include "store/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "temp_folder.h"

namespace tovu {
namespace {

using testing::TempFolder;
using testing::write_file;

// Bytes of this process in memory.
long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// A listing reads every file into the same storage: room left by a large file must not be
// filled again for each small file after it (a 16 MiB request made every later listing slow).
TEST(ReadTextFileInto, RoomLeftFromALargerFileIsNotTouched) {
  TempFolder temp;
  write_file(temp / "small.md", "small");
  constexpr long kRoom = 64L << 20;
  std::string text;
  text.reserve(kRoom);  // fresh pages: untouched, they take no memory until written
  const long before = resident_bytes();
  ASSERT_TRUE(read_text_file_into(temp / "small.md", text).ok());
  EXPECT_EQ(text, "small");
  EXPECT_LT(resident_bytes() - before, kRoom / 8);
}

// Files whose size the system gives as 0 but that hold text, as a file that grew after it was
// opened: read to their end all the same.
TEST(ReadTextFile, ReadsOnPastTheSizeTheSystemGave) {
  const std::string path = "/proc/self/mountinfo";
  std::ifstream in(path, std::ios::binary);
  const std::string expected(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(expected.empty());
  const auto text = read_text_file(path);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, expected);
}

}  // namespace
}  // namespace tovu
