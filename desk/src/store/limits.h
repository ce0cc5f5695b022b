#pragma once
// How much one file and one call may hold, kept here alone. Whatever another member plants in a
// shared root, a call stays within these, and runs on the window's own thread every few seconds;
// past them the call fails with "File too large (os error 27)". Writers refuse what readers would,
// so nothing the store writes becomes unreadable.
#include <cstddef>

namespace tovu {

// A request is a screenful of text, a few KiB; even a long pasted log stays far below this.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 20;

// A team's member list is tens of entries of about a hundred bytes each. Its bytes and its
// count bound its answer too: an entry of a few bytes ("") answers some thirty.
inline constexpr std::size_t kMaxMembersFileBytes = std::size_t{256} << 10;
inline constexpr std::size_t kMaxMembers = 1'000;

// A real team's root holds some 20,000 requests: about 4 MB of files, a little more as the
// answer, read in a few hundred milliseconds. A call opens at most twice as many files, and reads
// and answers at most eight times as many bytes: whatever it meets, it costs at most about as much
// again as a real team's listing, and tens of MB. The answer is bounded apart from what was read,
// since a NUL byte read is six bytes answered.
inline constexpr std::size_t kMaxCallFiles = 40'000;
inline constexpr std::size_t kMaxCallReadBytes = std::size_t{32} << 20;
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{32} << 20;
// Names of one folder looked at, of any kind: five times a real team's requests.
inline constexpr std::size_t kMaxFolderEntries = 100'000;

}  // namespace tovu
