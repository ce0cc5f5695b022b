#include "shell/test_hooks.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tovu {

std::string test_page_script() {
  const char* path = std::getenv("TOVU_TEST_SCRIPT");
  if (path == nullptr) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string test_remote_uri() {
  const char* uri = std::getenv("TOVU_TEST_REMOTE_URI");
  return uri == nullptr ? std::string() : std::string(uri);
}

}  // namespace tovu
