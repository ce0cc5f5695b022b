/*
 * Reads test inputs from the environment: each script is the text of the file its variable names,
 * the remote address is the variable's own value, and an unset variable gives an empty string.
 */
#include "shell/test_hooks.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tovu {

namespace {

std::string text_of_file_named_by(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Opened in binary mode, so the file's bytes come back unchanged; a file that cannot be opened
  // yields no characters, so its text is empty.
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string test_page_script() { return text_of_file_named_by("TOVU_TEST_SCRIPT"); }

std::string test_early_page_script() { return text_of_file_named_by("TOVU_TEST_EARLY_SCRIPT"); }

std::string test_remote_uri() {
  const char* uri = std::getenv("TOVU_TEST_REMOTE_URI");
  return uri == nullptr ? std::string() : std::string(uri);
}

}  // namespace tovu
