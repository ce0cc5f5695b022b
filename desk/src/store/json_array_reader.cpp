/*
 * A recursive-descent JSON reader over a string_view. Reader keeps the byte position and a count
 * of nesting levels still allowed. Each read_* method starts at the byte it is handed and leaves
 * pos_ just past what it consumed. Any failure is thrown as a ReadFailure already carrying its
 * line and column, which unwinds the whole recursion at once; read_json_array turns it into a
 * failed Result. Only an array is accepted at the top level, and any other value is read only so
 * that the type error can name it.
 */
#include "store/json_array_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "store/json_depth.h"
#include "store/utf8.h"

namespace tovu {

namespace {

// Thrown only inside this file, to unwind the recursive reading; caught by read_json_array.
struct ReadFailure {
  // The full error text, position included.
  std::string text;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Json read_document() {
    const auto first = skip_white_space();
    // Empty or white-space-only text.
    if (!first) throw failure_at_peek("EOF while parsing a value");
    Json array;
    if (*first == '[') {
      array = read_array();
    } else {
      // Any other value is read whole before it is refused, so its description is known.
      Json value = read_non_array_for_type_error(*first);
      // The position is just after the refused value, e.g. "42" gives column 2.
      throw failure_here(invalid_type_text(value, "a sequence"));
    }
    // E.g. "[] x": the peek at 'x' (index 3) reports column 4.
    if (skip_white_space()) throw failure_at_peek("trailing characters");
    return array;
  }

 private:
  std::optional<char> peek() const {
    if (pos_ >= text_.size()) return std::nullopt;
    return text_[pos_];
  }
  // '\0' acts as a sentinel that fails every digit and punctuation test at the end of the text.
  char peek_or_null() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  std::optional<char> next() {
    if (pos_ >= text_.size()) return std::nullopt;
    return text_[pos_++];
  }

  std::optional<char> skip_white_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++pos_;
    }
    return std::nullopt;
  }

  // Line (from 1) and column (bytes since the line's start) of the text before `index`.
  ReadFailure failure_at_index(std::string_view what, std::size_t index) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return {std::string(what) + " at line " + std::to_string(line) + " column " +
            std::to_string(index - line_start)};
  }
  // After the bytes read so far.
  ReadFailure failure_here(std::string_view what) const { return failure_at_index(what, pos_); }
  // Including the byte about to be read.
  ReadFailure failure_at_peek(std::string_view what) const {
    // At the end of the text the index is clamped, so "[1," reports column 3, its length.
    return failure_at_index(what, std::min(text_.size(), pos_ + 1));
  }

  void enter() {
    // depth_left_ starts at kJsonDepthLimit, so the 128th nested array or object throws. leave()
    // is skipped on failure, but a failed Reader is never used again.
    if (--depth_left_ == 0) throw failure_at_peek(kRecursionLimitText);
  }
  void leave() { ++depth_left_; }

  Json read_non_array_for_type_error(char first) {
    switch (first) {
      case 'n':
      case 't':
      case 'f':
      case '-':
      case '"':
        return read_value(first);
      case '{':
        // pos_ stays on the brace, so the type error reports that brace's column.
        return Json::object();  // refused as "map" before it is read
      default:
        if (first >= '0' && first <= '9') return read_value(first);
        throw failure_at_peek("expected value");
    }
  }

  // `first` is the byte at pos_, not yet consumed. Literals, strings and numbers consume it here,
  // while arrays and objects consume their own opening bracket.
  Json read_value(char first) {
    switch (first) {
      case 'n':
        ++pos_;
        read_ident("ull");
        return nullptr;
      case 't':
        ++pos_;
        read_ident("rue");
        return true;
      case 'f':
        ++pos_;
        read_ident("alse");
        return false;
      case '-':
        ++pos_;
        return read_number(false);
      case '"':
        ++pos_;
        return read_string();
      case '[':
        return read_array();
      case '{':
        return read_object();
      default:
        if (first >= '0' && first <= '9') return read_number(true);
        throw failure_at_peek("expected value");
    }
  }

  void read_ident(std::string_view rest) {
    for (char expected : rest) {
      const auto c = next();
      if (!c) throw failure_here("EOF while parsing a value");
      // The error is placed after the wrong byte, e.g. "nul]" reports the column past ']'.
      if (*c != expected) throw failure_here("expected ident");
    }
  }

  Json read_array() {
    enter();
    ++pos_;
    Json array = Json::array();
    // `first` makes a comma required before every element but the first.
    for (bool first = true;; first = false) {
      auto c = skip_white_space();
      if (!c) throw failure_at_peek("EOF while parsing a list");
      if (*c == ']') break;
      if (!first) {
        if (*c != ',') throw failure_at_peek("expected `,` or `]`");
        ++pos_;
        c = skip_white_space();
        if (!c) throw failure_at_peek("EOF while parsing a value");
        // "[1,]" is refused here instead of being read as an empty value.
        if (*c == ']') throw failure_at_peek("trailing comma");
      }
      array.push_back(read_value(*c));
    }
    ++pos_;
    leave();
    return array;
  }

  Json read_object() {
    enter();
    ++pos_;
    Json object = Json::object();
    for (bool first = true;; first = false) {
      auto c = skip_white_space();
      if (!c) throw failure_at_peek("EOF while parsing an object");
      if (*c == '}') break;
      if (!first) {
        if (*c != ',') throw failure_at_peek("expected `,` or `}`");
        ++pos_;
        c = skip_white_space();
        if (!c) throw failure_at_peek("EOF while parsing a value");
        if (*c == '}') throw failure_at_peek("trailing comma");
      }
      if (*c != '"') throw failure_at_peek("key must be a string");
      ++pos_;
      std::string key = read_string();
      const auto colon = skip_white_space();
      if (!colon) throw failure_at_peek("EOF while parsing an object");
      if (*colon != ':') throw failure_at_peek("expected `:`");
      ++pos_;
      const auto value_start = skip_white_space();
      if (!value_start) throw failure_at_peek("EOF while parsing a value");
      // Assigning through operator[] replaces an earlier value under the same key.
      object[std::move(key)] = read_value(*value_start);
    }
    ++pos_;
    leave();
    return object;
  }

  // After the opening quote; the text is already known to be valid UTF-8.
  std::string read_string() {
    // Runs of plain bytes are copied in one append each, stopping at a quote, a backslash or any
    // control byte.
    std::string out;
    for (;;) {
      const std::size_t start = pos_;
      while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      out.append(text_, start, pos_ - start);
      if (pos_ == text_.size()) throw failure_here("EOF while parsing a string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\')
        throw failure_here("control character (\\u0000-\\u001F) found while parsing a string");
      read_escape(out);
    }
  }

  void read_escape(std::string& out) {
    const auto c = next();
    if (!c) throw failure_here("EOF while parsing a string");
    switch (*c) {
      case '"':
        out += '"';
        return;
      case '\\':
        out += '\\';
        return;
      case '/':
        out += '/';
        return;
      case 'b':
        out += '\b';
        return;
      case 'f':
        out += '\f';
        return;
      case 'n':
        out += '\n';
        return;
      case 'r':
        out += '\r';
        return;
      case 't':
        out += '\t';
        return;
      case 'u':
        read_unicode_escape(out);
        return;
      default:
        throw failure_here("invalid escape");
    }
  }

  std::uint16_t read_hex4() {
    // Fewer than four bytes left: pos_ moves to the end, so the error points at the end of the
    // text.
    if (text_.size() - pos_ < 4) {
      pos_ = text_.size();
      throw failure_here("EOF while parsing a string");
    }
    std::uint16_t value = 0;
    const auto digits = text_.substr(pos_, 4);
    pos_ += 4;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + 4, value, 16);
    // Exactly four hex digits are needed: e.g. "12g4" stops from_chars early and is refused.
    if (error != std::errc() || end != digits.data() + 4 || digits[0] == '+' || digits[0] == '-') {
      throw failure_here("invalid escape");
    }
    return value;
  }

  // A surrogate must come as a leading and a trailing one, each in its own \u escape.
  void read_unicode_escape(std::string& out) {
    const std::uint16_t lead = read_hex4();
    // A trailing surrogate cannot come first.
    if (lead >= 0xDC00 && lead <= 0xDFFF)
      throw failure_here("lone leading surrogate in hex escape");
    if (lead < 0xD800 || lead > 0xDBFF) {
      append_utf8(out, lead);
      return;
    }
    // After a leading surrogate, the next two bytes must be a backslash and 'u'.
    for (char expected : {'\\', 'u'}) {
      if (pos_ >= text_.size()) throw failure_here("EOF while parsing a string");
      ++pos_;
      if (text_[pos_ - 1] != expected) throw failure_here("unexpected end of hex escape");
    }
    const std::uint16_t trail = read_hex4();
    if (trail < 0xDC00 || trail > 0xDFFF)
      throw failure_here("lone leading surrogate in hex escape");
    append_utf8(out, 0x10000 + ((char32_t(lead) - 0xD800) << 10) + (char32_t(trail) - 0xDC00));
  }

  void read_digits() {
    while (peek_or_null() >= '0' && peek_or_null() <= '9') ++pos_;
  }

  // After a leading "-" when negative. Whole numbers are integers while they fit; any other
  // number is a double, and one too large for a double is refused.
  Json read_number(bool positive) {
    const std::size_t digits_start = pos_;
    const auto first = next();
    if (!first) throw failure_here("EOF while parsing a value");
    if (*first == '0') {
      // A leading zero may not be followed by more digits: "01" is refused.
      if (peek_or_null() >= '0' && peek_or_null() <= '9') throw failure_at_peek("invalid number");
    } else if (*first >= '1' && *first <= '9') {
      read_digits();
    } else {
      throw failure_here("invalid number");
    }
    bool whole = true;
    if (peek_or_null() == '.') {
      whole = false;
      ++pos_;
      const std::size_t fraction_start = pos_;
      read_digits();
      // "1." with nothing after the point is refused, with a different text when the input ends
      // there.
      if (pos_ == fraction_start) {
        throw failure_at_peek(peek() ? "invalid number" : "EOF while parsing a value");
      }
    }
    if (peek_or_null() == 'e' || peek_or_null() == 'E') {
      whole = false;
      ++pos_;
      if (peek_or_null() == '+' || peek_or_null() == '-') ++pos_;
      const auto exponent_first = next();
      if (!exponent_first) throw failure_here("EOF while parsing a value");
      if (*exponent_first < '0' || *exponent_first > '9') throw failure_here("invalid number");
      read_digits();
    }
    // The minus sign was consumed before this call, so these are the unsigned digits and exponent
    // only.
    const std::string_view digits = text_.substr(digits_start, pos_ - digits_start);
    if (whole) {
      std::uint64_t magnitude = 0;
      // Over 2^64 - 1 this fails, and the number falls through to a double.
      const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      if (parsed.ec == std::errc()) {
        if (positive) return magnitude;
        // -0 and magnitudes past the 64-bit range stay floating point, and their error text
        // says so ("floating point `-0.0`").
        if (magnitude != 0 && magnitude <= std::uint64_t{1} << 63) {
          // The unsigned subtraction wraps: for 2^63 it gives INT64_MIN, and for smaller
          // magnitudes their negative.
          return static_cast<std::int64_t>(0 - magnitude);
        }
      }
    }
    double value = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Out of range means either too large or too small; is_below_one tells which.
    if (parsed.ec == std::errc::result_out_of_range) {
      if (!is_below_one(digits)) throw failure_here("number out of range");
      value = 0;  // too small for a double: reads as zero
    }
    // The sign is applied only after parsing, to the double as well.
    return positive ? value : -value;
  }

  // Whether a decimal number out of a double's range is tiny rather than huge.
  static bool is_below_one(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view digits = number.substr(e + 1);
      // The grammar guarantees at least one byte after 'e', so front() exists.
      const bool negative = digits.front() == '-';
      if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
      // A longer exponent than fits is as good as infinite either way.
      if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec !=
          std::errc()) {
        // Any exponent too long for a long is treated as one with a very large magnitude.
        exponent = 1'000'000;
      }
      if (negative) exponent = -exponent;
    }
    // The power of ten of the first non-zero digit, plus one.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_not_of("0.");
    // A mantissa of zeros only counts as tiny.
    if (first == std::string_view::npos) return true;
    // E.g. "0.00012e-400": point 1 and first digit at 5 give -3, and -3 - 400 <= 0, so it is tiny;
    // "123e400" gives 3 + 400, so it is huge.
    const long magnitude =
        first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point - 1);
    return magnitude + exponent <= 0;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_left_ = kJsonDepthLimit;
};

}  // namespace

Result<Json> read_json_array(std::string_view text) {
  try {
    return Reader(text).read_document();
  } catch (const ReadFailure& failure) {
    return fail(failure.text);
  }
}

}  // namespace tovu
