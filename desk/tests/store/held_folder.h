#pragma once
// A test folder held open as the store holds a root.
#include <gtest/gtest.h>

#include <string>

#include "store/root_files.h"

namespace tovu::testing {

inline HeldFolder held(const std::string& path) {
  auto folder = open_root(path);
  EXPECT_TRUE(folder.ok()) << folder.error();
  return std::move(*folder);
}

}  // namespace tovu::testing
