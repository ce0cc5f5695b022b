#pragma once
// Names of request files in a folder where the first choice is taken.
#include <string>

namespace tovu {

// `name` itself for the first try, then "-2", "-3", ... put before its ".md" (or at its end when
// it has none): "x.md", "x-2.md", "x-3.md". A numbered name that would pass the system's limit
// on a name's length has its stem shortened, never inside a UTF-8 character.
std::string numbered_name(const std::string& name, int counter);

// How often a name found taken and then empty (another member's move took what was there) is
// tried again before the next numbered name.
inline constexpr int kMostTriesOfOneName = 16;

}  // namespace tovu
