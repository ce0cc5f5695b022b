#pragma once
// Built into the test binary only: lets a test run a script of its own in our page, which then
// talks to the program through the real command bridge.
#include <string>

namespace tovu {

// The text of the file named by TOVU_TEST_SCRIPT, or empty.
std::string test_page_script();

}  // namespace tovu
