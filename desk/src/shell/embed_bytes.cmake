# Writes a C++ source holding the bytes of IN as `extern const unsigned char SYMBOL[]` and
# `SYMBOL_size` in namespace tovu.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}.tmp"
  "// Generated at build time from ${IN}.\n#include <cstddef>\nnamespace tovu {\n"
  "extern const unsigned char ${SYMBOL}[] = {${bytes}0};\n"
  "extern const std::size_t ${SYMBOL}_size = ${size};\n}  // namespace tovu\n")
file(RENAME "${OUT}.tmp" "${OUT}")
