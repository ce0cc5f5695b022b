#pragma once
// Built into the test binary only: lets a test run a script of its own in our page, which then
// talks to the program through the real command bridge, or open a page from another origin in
// the main view to see that the bridge refuses it.
#include <string>

namespace tovu {

// The text of the file named by TOVU_TEST_SCRIPT, or empty.
std::string test_page_script();

// The text of the file named by TOVU_TEST_EARLY_SCRIPT, or empty: run before the page's own script.
std::string test_early_page_script();

// The address named by TOVU_TEST_REMOTE_URI, or empty.
std::string test_remote_uri();

}  // namespace tovu
