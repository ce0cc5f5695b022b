/*
 * Tests started_minimized and build_app_config. started_minimized matches "--minimized" only as an
 * exact whole argument at any position, argv[0] included. build_app_config's result fixes the app
 * identity, the main window's size and flags, the launch arguments, the page address, and a 32 by
 * 32 icon of one uniform RGBA colour.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include "config/command_line.h"

namespace tovu {
namespace {

TEST(StartedMinimized, MatchesTheWholeArgumentByteForByteAnywhere) {
  EXPECT_TRUE(started_minimized({"/usr/bin/tovu-desk", "--minimized"}));
  EXPECT_TRUE(started_minimized({"/usr/bin/tovu-desk", "a", "--minimized", "b"}));
  EXPECT_TRUE(started_minimized({"--minimized"}));  // the program path counts too
  // Near misses all fail: different case, one or three dashes, an "=1" suffix, a leading or
  // trailing space, no dashes, and the empty argument.
  for (const char* other : {"--Minimized", "-minimized", "--minimized=1", "---minimized",
                            "--minimized ", " --minimized", "minimized", ""}) {
    EXPECT_FALSE(started_minimized({"/usr/bin/tovu-desk", other})) << other;
  }
}

TEST(AppConfig, IdentityWindowAndIcon) {
  auto built = build_app_config();
  ASSERT_TRUE(built.ok());
  const AppConfig& config = *built;
  EXPECT_EQ(config.identifier, "com.velmora.tovu-desk");
  EXPECT_EQ(config.product_name, "トヴデスク");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.main_window.label, "main");
  EXPECT_EQ(config.main_window.title, "トヴデスク");
  EXPECT_EQ(config.main_window.width, 320);
  EXPECT_EQ(config.main_window.height, 480);
  EXPECT_TRUE(config.main_window.visible && config.main_window.focused &&
              config.main_window.resizable);
  EXPECT_FALSE(config.main_window.zoom_hotkeys);
  // The launch arguments carry exactly the argument started_minimized looks for.
  EXPECT_EQ(config.launch_args, std::vector<std::string>{"--minimized"});
  // The origin must not change between starts, or the page's local storage is lost.
  EXPECT_EQ(config.page_url(), "tovu://localhost/index.html");

  ASSERT_TRUE(config.default_window_icon.has_value());
  const RgbaImage& icon = *config.default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // 32 × 32 pixels at four bytes each gives 4096 bytes; a size check first keeps the loop below
  // from reading past the end.
  ASSERT_EQ(icon.pixels.size(), 32u * 32u * 4u);
  // Stepping by 4 checks one pixel's four channels per pass; ASSERT stops at the first wrong pixel
  // instead of reporting up to 1024 failures.
  for (std::size_t i = 0; i < icon.pixels.size(); i += 4) {
    ASSERT_EQ(icon.pixels[i], 0x3B);
    ASSERT_EQ(icon.pixels[i + 1], 0x6F);
    ASSERT_EQ(icon.pixels[i + 2], 0xD8);
    ASSERT_EQ(icon.pixels[i + 3], 0xFF);
  }
}

}  // namespace
}  // namespace tovu
