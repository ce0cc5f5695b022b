#pragma once
// What one call has read of a root so far: however many files another member plants, a call
// reads no more files and bytes than the bounds allow, then fails as too large.
#include <cerrno>
#include <cstddef>

#include "store/io_error.h"
#include "store/limits.h"
#include "store/result.h"

namespace tovu {

class ReadBudget {
 public:
  // Counts one file of `bytes` read; fails once the call has read more than the bounds allow.
  Result<void> spend(std::size_t bytes) {
    ++files_;
    bytes_ += bytes;
    return spent() ? io_error(EFBIG) : Result<void>{};
  }
  bool spent() const { return files_ > kMaxCallFiles || bytes_ > kMaxCallReadBytes; }
  // Fails at once when `more` files would open more than the bounds allow, before any is read.
  Result<void> expect(std::size_t more) const {
    return files_ + more > kMaxCallFiles ? io_error(EFBIG) : Result<void>{};
  }

 private:
  std::size_t files_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace tovu
