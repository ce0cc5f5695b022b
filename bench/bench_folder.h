#pragma once
// A fresh folder for a benchmark's files, under TMPDIR (else /tmp); the program removes it.
#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <string>

namespace bench {

// None, after a message, when it cannot be made.
inline std::optional<std::string> make_bench_folder(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return std::nullopt;
  }
  return folder;
}

}  // namespace bench
