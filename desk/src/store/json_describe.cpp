// How a refused JSON value is named inside the readers' error texts.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "store/json_forms.h"
#include "store/unicode_text.h"

namespace tovu {

namespace {

// Shortest decimal that reads back as the same double, always in positional notation
// (1e300 is a one and three hundred zeros), with ".0" when there would be no decimal point.
std::string describe_float(double number) {
  // NaN and the infinities have no digits to place.
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
  char buffer[64];
  // Without a precision, scientific to_chars gives the shortest round-tripping digits, e.g.
  // "1.5e+02" for 150.
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  int exponent = 0;
  // The '+' is skipped because from_chars for integers accepts only a '-' sign.
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                  scientific.data() + scientific.size(), exponent);

  std::string out;
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // E.g. 150: digits "15" and exponent 2 give point 3 >= 2, so "150.0"; 0.015 gives point -1, so
  // "0.015"; 1.5 gives point 1, so "1.5".
  const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  const long count = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

void append_hex_escape(std::string& out, std::uint32_t code) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[code % 16]);
    code /= 16;
  } while (code != 0);
  out += "\\u{" + digits + "}";
}

// The text between double quotes in its debugging form; ill-formed UTF-8 shows as U+FFFD.
std::string describe_string(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    // Bytes that next_code_point rejects are replaced, not copied.
    if (c == kIllFormed) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // C0 and C1 control characters get a hex escape; every other character is copied as its
        // original bytes from start to i.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          append_hex_escape(out, static_cast<std::uint32_t>(c));
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    // A discarded value is named as null too.
    case Json::value_t::discarded:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + describe_float(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + describe_string(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
  }
  // Reached only for a type value outside the listed enumerators.
  return "null";
}

// E.g. "invalid type: integer `5`, expected a sequence".
std::string invalid_type_text(const Json& value, std::string_view expected) {
  std::string text = "invalid type: " + describe_json_value(value) + ", expected ";
  text += expected;
  return text;
}

}  // namespace tovu
