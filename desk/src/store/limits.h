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

// A real team's archive, never pruned, grows to some 60,000 requests of about 1.5 KiB with a few
// dozen pasted logs of a MiB: about 110 MB of files and as much again as the answer, listed in
// about two seconds. A call opens and reads about a third more than that, and its answer is
// bounded apart from what was read, since a NUL byte read is six bytes answered:
// ordinary text, a little longer as JSON, meets the read bound first. So whatever another member
// plants, a call costs at most half as much again as such an archive's listing, in time and in
// memory (the answer is held beside the requests it was made from; bench/planted_bench).
inline constexpr std::size_t kMaxCallFiles = 80'000;
inline constexpr std::size_t kMaxCallReadBytes = std::size_t{136} << 20;
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{150} << 20;
static_assert(kMaxAnswerBytes >= kMaxCallReadBytes + kMaxCallReadBytes / 32 + kMaxCallFiles * 64,
              "requests of ordinary text meet the read bound before the answer bound");
// Names of one folder looked at, of any kind: a name that is no request costs its count alone.
inline constexpr std::size_t kMaxFolderEntries = 200'000;

}  // namespace tovu
