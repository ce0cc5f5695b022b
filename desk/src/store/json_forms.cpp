// The records' compact JSON text and their two accepted JSON forms (object and array).
#include "store/json_forms.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace tovu {

namespace {

// Ties one JSON key to one std::string member of Record. Every field of both records is text, so
// the readers and writers only ever move strings.
template <class Record>
struct Field {
  std::string_view key;
  std::string Record::*member;
};

// Declaration order: the key order written and the element order of the array form.
constexpr std::array<Field<Task>, 9> kTaskFields{{
    {"file", &Task::file},
    {"from", &Task::from},
    {"to", &Task::to},
    {"title", &Task::title},
    {"due", &Task::due},
    {"ref", &Task::ref},
    {"status", &Task::status},
    {"created", &Task::created},
    {"body", &Task::body},
}};

// The same order rule as kTaskFields. Name comes first, so the first element of a member's array
// form fills the name.
constexpr std::array<Field<Member>, 3> kMemberFields{{
    {"name", &Member::name},
    {"yomi", &Member::yomi},
    {"icon", &Member::icon},
}};

// Writes every field, empty ones included, so the object always carries all N keys. The first
// field is found by address, since all fields lie in one array.
template <class Record, std::size_t N>
void append_object_json(std::string& out, const Record& record,
                        const std::array<Field<Record>, N>& fields) {
  out += '{';
  for (const auto& field : fields) {
    if (&field != &fields.front()) out += ',';
    append_json_quoted(out, field.key);
    out += ':';
    append_json_quoted(out, record.*field.member);
  }
  out += '}';
}

template <class Record, std::size_t N>
std::string object_to_json(const Record& record, const std::array<Field<Record>, N>& fields) {
  std::string out;
  append_object_json(out, record, fields);
  return out;
}

// The length of object_to_json's text, without writing it.
template <class Record, std::size_t N>
std::size_t object_json_size(const Record& record, const std::array<Field<Record>, N>& fields) {
  // Counts what append_object_json writes: two braces, N-1 commas, and for each field its quoted
  // key, a colon and its quoted value. For example, Member {"a","",""} gives 2 + 2 + (6+1+3) +
  // (6+1+2) + (6+1+2) = 32.
  std::size_t size = 2 + (N - 1);  // braces and commas
  for (const auto& field : fields) {
    size += json_quoted_size(field.key) + 1 + json_quoted_size(record.*field.member);
  }
  return size;
}

// Written into storage of its final length: a listing's answer is as large as all it read, and
// growing it step by step would hold it up to twice over.
template <class Record, std::size_t N>
std::string list_to_json(const std::vector<Record>& records,
                         const std::array<Field<Record>, N>& fields) {
  // Counts one comma between records and none for an empty list, so an empty vector is exactly
  // "[]", size 2. The total must match append_object_json byte for byte, or the reserve falls
  // short and the string grows again.
  std::size_t size = 2 + (records.empty() ? 0 : records.size() - 1);  // brackets and commas
  for (const auto& record : records) size += object_json_size(record, fields);
  std::string out;
  out.reserve(size);
  out += '[';
  for (const auto& record : records) {
    if (&record != &records.front()) out += ',';
    append_object_json(out, record, fields);
  }
  out += ']';
  return out;
}

// Keys are visited in the parsed object's order (ascending bytes); unknown keys are skipped
// without looking at their values. Answers the first refusal.
template <class Record, std::size_t N>
std::optional<std::string> read_object(const Json& object,
                                       const std::array<Field<Record>, N>& fields, Record& record) {
  // With nlohmann::json's default std::map storage, each key occurs once, so each field is set at
  // most once. A field whose key is absent keeps the record's default.
  for (const auto& [key, value] : object.items()) {
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&key = key](const auto& f) { return f.key == key; });
    if (field == fields.end()) continue;
    // A null or a number under a known key refuses the whole record. The fields already set are
    // then dropped by finish.
    if (!value.is_string()) return invalid_type_text(value, "a string");
    record.*field->member = value.template get<std::string>();
  }
  return std::nullopt;
}

// Elements fill the fields in order; `required` leading elements must be there.
template <class Record, std::size_t N>
std::optional<std::string> read_array(const Json& array, const std::array<Field<Record>, N>& fields,
                                      std::size_t required, std::string_view record_name,
                                      Record& record) {
  const std::size_t length = array.size();
  // An array that is too short is refused before any element is read. `required` is 0 for Task and
  // 1 for Member, so a Member array needs at least its name. The text gives N, the full count.
  if (length < required) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(record_name) +
           " with " + std::to_string(N) + " elements";
  }
  // Elements past N are not read. With 4 elements for Member's 3 fields, the first three are still
  // type-checked, so a bad type among them is reported ahead of the length.
  for (std::size_t i = 0; i < std::min(length, N); ++i) {
    const Json& element = array[i];
    if (!element.is_string()) return invalid_type_text(element, "a string");
    record.*fields[i].member = element.get<std::string>();
  }
  if (length > N) {
    return "invalid length " + std::to_string(length) + ", expected fewer elements in array";
  }
  return std::nullopt;
}

template <class Record>
Result<Record> finish(Record record, std::optional<std::string> refusal) {
  // The refusal wins over whatever fields were filled, so a partly read record is never returned.
  if (refusal) return fail(std::move(*refusal));
  return record;
}

constexpr std::string_view kTaskKind = "struct Task";
constexpr std::string_view kMemberKind = "struct Member";

// How many bytes each byte adds when quoted: two-character escapes for the quote, the reverse
// solidus and the usual control characters, \u00XX for the other control characters.
constexpr std::array<unsigned char, 256> kEscapeExtra = [] {
  std::array<unsigned char, 256> extra{};
  for (int byte = 0; byte < 0x20; ++byte) extra[byte] = 5;
  for (const unsigned char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) extra[c] = 1;
  return extra;
}();

// The cast maps a negative signed char to 128..255, keeping the index within the table.
unsigned char escape_extra(char c) { return kEscapeExtra[static_cast<unsigned char>(c)]; }

}  // namespace

std::size_t json_quoted_size(std::string_view text) {
  // Agrees with append_json_quoted byte for byte. For example, a"b gives 2 + 3 + 1 = 6: two
  // quotes, three bytes, and one backslash added for the inner quote.
  std::size_t size = 2 + text.size();
  for (const char c : text) size += escape_extra(c);
  return size;
}

void append_json_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the bytes not yet written, none of them escaped
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Each run of unescaped bytes is copied in one append when the next escaped byte or the end is
    // reached, rather than byte by byte.
    if (escape_extra(c) == 0) continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        const char escaped[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

std::string json_quote(std::string_view text) {
  std::string out;
  // This size is exact when nothing needs escaping; any escape grows the string past it.
  out.reserve(text.size() + 2);
  append_json_quoted(out, text);
  return out;
}

std::string task_to_json(const Task& task) { return object_to_json(task, kTaskFields); }

std::size_t task_json_size(const Task& task) { return object_json_size(task, kTaskFields); }

std::string tasks_to_json(const std::vector<Task>& tasks) {
  return list_to_json(tasks, kTaskFields);
}

std::string member_to_json(const Member& member) { return object_to_json(member, kMemberFields); }

std::string members_to_json(const std::vector<Member>& members) {
  return list_to_json(members, kMemberFields);
}

Result<Task> task_from_json(const Json& object) {
  // The expected kind is named "struct Task", so the error reads the same whichever form the
  // caller meant.
  if (!object.is_object()) return fail(invalid_type_text(object, kTaskKind));
  Task task;
  auto refusal = read_object(object, kTaskFields, task);
  return finish(std::move(task), std::move(refusal));
}

Result<Task> task_from_json_array(const Json& array) {
  if (!array.is_array()) return fail(invalid_type_text(array, kTaskKind));
  Task task;
  // With 0 required elements, an empty array gives a Task whose fields are all empty.
  auto refusal = read_array(array, kTaskFields, 0, kTaskKind, task);
  return finish(std::move(task), std::move(refusal));
}

Result<Task> task_from_json_value(const Json& value) {
  if (value.is_array()) return task_from_json_array(value);
  // Anything that is not an array, nulls and numbers included, goes to the object reader, which
  // refuses it under the Task kind.
  return task_from_json(value);
}

Result<Member> member_from_json(const Json& object) {
  if (!object.is_object()) return fail(invalid_type_text(object, kMemberKind));
  Member member;
  auto refusal = read_object(object, kMemberFields, member);
  // name is the one key the object form requires. It is checked only after the value types, so a
  // bad type is reported first. A name of any string, even an empty one, passes.
  if (!refusal && !object.contains("name")) refusal = "missing field `name`";
  return finish(std::move(member), std::move(refusal));
}

Result<Member> member_from_json_array(const Json& array) {
  if (!array.is_array()) return fail(invalid_type_text(array, kMemberKind));
  Member member;
  auto refusal = read_array(array, kMemberFields, 1, kMemberKind, member);
  return finish(std::move(member), std::move(refusal));
}

Result<Member> member_from_json_value(const Json& value) {
  if (value.is_array()) return member_from_json_array(value);
  return member_from_json(value);
}

Result<std::vector<Member>> members_from_json_array(const Json& array) {
  // The first element that fails stops the read, and its error is the answer. The members read
  // before it are dropped.
  if (!array.is_array()) return fail(invalid_type_text(array, "a sequence"));
  std::vector<Member> members;
  members.reserve(array.size());
  for (const Json& element : array) {
    auto member = member_from_json_value(element);
    if (!member) return std::move(member).take_error();
    members.push_back(std::move(member).value());
  }
  return members;
}

}  // namespace tovu
