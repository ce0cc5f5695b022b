/*
 * Inflates the Brotli array embedded at build time into a string on each call. It uses the
 * streaming decoder and collects output from the decoder's own buffer rather than a caller-sized
 * one.
 */
#include "shell/embedded_page.h"

#include <brotli/decode.h>

#include <cstddef>
#include <memory>

namespace tovu {

// Generated at build time from the page.
extern const unsigned char kCompressedPage[];
extern const std::size_t kCompressedPage_size;

Result<std::string> embedded_page() {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return fail("cannot start the Brotli decoder");
  std::string page;
  const std::uint8_t* next_in = kCompressedPage;
  std::size_t available_in = kCompressedPage_size;
  BrotliDecoderResult state = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // With available_out at zero and null output pointers, the decoder keeps the output itself.
  // BrotliDecoderTakeOutput drains it after each step until no more is pending.
  while (state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = 0;
    state = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                          nullptr, nullptr);
    std::size_t size = 0;
    const std::uint8_t* out = BrotliDecoderTakeOutput(decoder.get(), &size);
    page.append(reinterpret_cast<const char*>(out), size);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      out = BrotliDecoderTakeOutput(decoder.get(), &size);
      page.append(reinterpret_cast<const char*>(out), size);
    }
  }
  // Any other end state counts as damage, including a stream that still wants input (truncated
  // data).
  if (state != BROTLI_DECODER_RESULT_SUCCESS) {
    return fail(std::string("the embedded page is damaged: ") +
                BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
  return page;
}

}  // namespace tovu
