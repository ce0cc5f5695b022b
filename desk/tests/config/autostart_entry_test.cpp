/*
 * Tests the autostart entry. desktop_exec_line quotes and escapes each argument.
 * autostart_entry_text builds the whole entry. write_autostart_entry writes the text to
 * <home>/autostart/<identifier>.desktop, creating the folder and replacing any earlier file. The
 * AutostartFile fixture gives each test its own empty temporary home folder and removes it
 * afterwards.
 */
#include "config/autostart_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tovu {
namespace {

TEST(DesktopExecLine, QuotesEveryArgumentAndEscapesWhatTheFormatRequires) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  };
  // Third case traced: `"` first becomes `\"` inside quotes, then its backslash is doubled to
  // `\\"`; the original `\` becomes `\\`, then `\\\\`. `%` is doubled to `%%`. The raw newline and
  // tab come out as the two-character sequences `\n` and `\t`.
  const Case cases[] = {
      {{"/opt/tovu/tovu-desk", "--minimized"}, R"("/opt/tovu/tovu-desk" "--minimized")"},
      {{"/home/a b/トヴ/tovu-desk"}, R"("/home/a b/トヴ/tovu-desk")"},
      // Inside quotes ", `, $ and \ take a backslash; then the value escapes the backslashes.
      {{R"(/x/"q"`b`$HOME\d)"}, R"("/x/\\"q\\"\\`b\\`\\$HOME\\\\d")"},
      {{"/x/100%/app"}, R"("/x/100%%/app")"},
      {{"/x/new\nline\ttab"}, R"("/x/new\nline\ttab")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_line(c.argv), c.line);
}

TEST(AutostartEntry, IsAnEnabledApplicationEntry) {
  const std::string text = autostart_entry_text("トヴデスク", {"/opt/t/tovu-desk", "--minimized"});
  EXPECT_EQ(text,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=トヴデスク\n"
            "Exec=\"/opt/t/tovu-desk\" \"--minimized\"\n"
            "Terminal=false\n"
            "Hidden=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

class AutostartFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the run's random seed and the test name, so tests never share a
    // folder. Removing it first clears anything left from an earlier run with the same seed.
    home_ = std::filesystem::temp_directory_path() /
            ("tovu-autostart-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // Binary mode keeps the file's bytes exactly, so the comparisons see any stray line-ending
  // change.
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path home_;
};

TEST_F(AutostartFile, CreatesTheFolderAndReplacesAnEntryTurnedOff) {
  const auto entry = home_ / "autostart" / "com.velmora.tovu-desk.desktop";
  ASSERT_TRUE(write_autostart_entry(home_.string(), "com.velmora.tovu-desk", "first\n").ok());
  EXPECT_EQ(read(entry), "first\n");
  // Overwrites the entry with one marked Hidden=true, a switched-off entry, which the next write
  // must replace.
  std::ofstream(entry) << "[Desktop Entry]\nHidden=true\n";
  ASSERT_TRUE(write_autostart_entry(home_.string(), "com.velmora.tovu-desk", "second\n").ok());
  EXPECT_EQ(read(entry), "second\n");
  // Nothing else is left behind in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_ / "autostart"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(AutostartFile, AnUnwritableFolderIsAnError) {
  // A plain file where the autostart folder belongs makes the folder impossible to create, so the
  // write must answer a failed result.
  std::ofstream(home_ / "autostart") << "a file where the folder should be";
  EXPECT_FALSE(write_autostart_entry(home_.string(), "com.velmora.tovu-desk", "x").ok());
}

}  // namespace
}  // namespace tovu
