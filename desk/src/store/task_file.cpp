// The request file: a front-matter header of quoted values between "---" lines, then the note.
#include "store/task_file.h"

#include "store/unicode_text.h"

namespace tovu {

namespace {

// A header value is one line: a line feed inside it would end the line early and let the
// rest of the value be read as further header lines, so it is written as a blank.
std::string single_line(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (c == '\n') c = ' ';
  }
  return out;
}

void append_line(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += ": ";
  out += value;
  out += '\n';
}

// Drops a reverse solidus and keeps the byte after it; a final one is dropped.
std::string unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\') {
      if (++i == value.size()) break;
    }
    out += value[i];
  }
  return out;
}

std::string* header_field(Task& task, std::string_view key) {
  if (key == "from") return &task.from;
  if (key == "to") return &task.to;
  if (key == "title") return &task.title;
  if (key == "due") return &task.due;
  if (key == "ref") return &task.ref;
  if (key == "status") return &task.status;
  if (key == "created") return &task.created;
  return nullptr;
}

void read_header_line(std::string_view line, Task& task) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string* field = header_field(task, trim_white_space(line.substr(0, colon)));
  if (field == nullptr) return;
  std::string_view value = trim_white_space(line.substr(colon + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  *field = unescape(value);
}

}  // namespace

std::string quote_value(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string render_task(const Task& task) {
  std::string out = "---\n";
  append_line(out, "from", quote_value(single_line(task.from)));
  append_line(out, "to", quote_value(single_line(task.to)));
  append_line(out, "title", quote_value(single_line(task.title)));
  append_line(out, "due", quote_value(single_line(task.due)));
  append_line(out, "ref", quote_value(single_line(task.ref)));
  append_line(out, "status", task.status.empty() ? "open" : single_line(task.status));
  append_line(out, "created", quote_value(single_line(task.created)));
  out += "---\n\n";
  out += trim_white_space(task.body);
  out += '\n';
  return out;
}

std::optional<Task> parse_task(std::string_view text, std::string_view relative_path) {
  constexpr std::string_view kOpening = "---\n";
  constexpr std::string_view kClosing = "\n---";
  if (!text.starts_with(kOpening)) return std::nullopt;
  const std::string_view rest = text.substr(kOpening.size());
  const std::size_t header_end = rest.find(kClosing);
  if (header_end == std::string_view::npos) return std::nullopt;
  const std::string_view header = rest.substr(0, header_end);

  Task task;
  task.file = std::string(relative_path);
  task.status = "open";
  // What follows the closing hyphens on their line belongs to the note.
  task.body = std::string(trim_white_space(rest.substr(header_end + kClosing.size())));

  std::size_t start = 0;
  while (start <= header.size()) {
    std::size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    read_header_line(line, task);
    start = end + 1;
  }
  return task;
}

}  // namespace tovu
