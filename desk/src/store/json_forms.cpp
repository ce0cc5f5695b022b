// The records' compact JSON text and their two accepted JSON forms (object and array).
#include "store/json_forms.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace tovu {

namespace {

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

constexpr std::array<Field<Member>, 3> kMemberFields{{
    {"name", &Member::name},
    {"yomi", &Member::yomi},
    {"icon", &Member::icon},
}};

template <class Record, std::size_t N>
std::string object_to_json(const Record& record, const std::array<Field<Record>, N>& fields) {
  std::string out = "{";
  for (const auto& field : fields) {
    if (out.size() > 1) out += ',';
    out += json_quote(field.key);
    out += ':';
    out += json_quote(record.*field.member);
  }
  out += '}';
  return out;
}

// The length of object_to_json's text, without writing it.
template <class Record, std::size_t N>
std::size_t object_json_size(const Record& record, const std::array<Field<Record>, N>& fields) {
  std::size_t size = 2 + (N - 1);  // braces and commas
  for (const auto& field : fields) {
    size += json_quoted_size(field.key) + 1 + json_quoted_size(record.*field.member);
  }
  return size;
}

template <class Record, class Write>
std::string list_to_json(const std::vector<Record>& records, Write write) {
  std::string out = "[";
  for (const auto& record : records) {
    if (out.size() > 1) out += ',';
    out += write(record);
  }
  out += ']';
  return out;
}

// Keys are visited in the parsed object's order (ascending bytes); unknown keys are skipped
// without looking at their values. Answers the first refusal.
template <class Record, std::size_t N>
std::optional<std::string> read_object(const Json& object,
                                       const std::array<Field<Record>, N>& fields, Record& record) {
  for (const auto& [key, value] : object.items()) {
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&key = key](const auto& f) { return f.key == key; });
    if (field == fields.end()) continue;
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
  if (length < required) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(record_name) +
           " with " + std::to_string(N) + " elements";
  }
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
  if (refusal) return fail(std::move(*refusal));
  return record;
}

constexpr std::string_view kTaskKind = "struct Task";
constexpr std::string_view kMemberKind = "struct Member";

}  // namespace

std::size_t json_quoted_size(std::string_view text) {
  std::size_t size = 2;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
      size += 2;
    } else {
      size += byte < 0x20 ? 6 : 1;
    }
  }
  return size;
}

std::string json_quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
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
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string task_to_json(const Task& task) { return object_to_json(task, kTaskFields); }

std::size_t task_json_size(const Task& task) { return object_json_size(task, kTaskFields); }

std::string tasks_to_json(const std::vector<Task>& tasks) {
  return list_to_json(tasks, task_to_json);
}

std::string member_to_json(const Member& member) { return object_to_json(member, kMemberFields); }

std::string members_to_json(const std::vector<Member>& members) {
  return list_to_json(members, member_to_json);
}

Result<Task> task_from_json(const Json& object) {
  if (!object.is_object()) return fail(invalid_type_text(object, kTaskKind));
  Task task;
  auto refusal = read_object(object, kTaskFields, task);
  return finish(std::move(task), std::move(refusal));
}

Result<Task> task_from_json_array(const Json& array) {
  if (!array.is_array()) return fail(invalid_type_text(array, kTaskKind));
  Task task;
  auto refusal = read_array(array, kTaskFields, 0, kTaskKind, task);
  return finish(std::move(task), std::move(refusal));
}

Result<Task> task_from_json_value(const Json& value) {
  if (value.is_array()) return task_from_json_array(value);
  return task_from_json(value);
}

Result<Member> member_from_json(const Json& object) {
  if (!object.is_object()) return fail(invalid_type_text(object, kMemberKind));
  Member member;
  auto refusal = read_object(object, kMemberFields, member);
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
