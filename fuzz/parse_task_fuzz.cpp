// parse_task on arbitrary text, and render_task/parse_task round trips of arbitrary records.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "store/task_file.h"
#include "store/unicode_text.h"

namespace {

constexpr std::string_view kPath = "inbox/task_20260305090702_x.md";

// The writer keeps header values on one line: a line feed is written as a blank.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

// A record written and read back keeps the fields the format promises to keep.
void check_written_and_read(const tovu::Task& task) {
  const std::string written = tovu::render_task(task);
  FUZZ_CHECK(written.starts_with("---\n") && written.ends_with("\n"));
  const auto read = tovu::parse_task(written, kPath);
  FUZZ_CHECK(read.has_value());
  FUZZ_CHECK(read->file == kPath);
  FUZZ_CHECK(read->from == one_line(task.from));
  FUZZ_CHECK(read->to == one_line(task.to));
  FUZZ_CHECK(read->title == one_line(task.title));
  FUZZ_CHECK(read->due == one_line(task.due));
  FUZZ_CHECK(read->ref == one_line(task.ref));
  FUZZ_CHECK(read->created == one_line(task.created));
  FUZZ_CHECK(read->body == tovu::trim_white_space(task.body));
  // The status is written bare: it comes back trimmed, unless quotes or escapes are read off it.
  const std::string status = one_line(task.status);
  if (status.empty()) {
    FUZZ_CHECK(read->status == "open");
  } else if (status.find_first_of("\\\"") == std::string::npos) {
    FUZZ_CHECK(read->status == tovu::trim_white_space(status));
  }
}

// Whatever the reader makes of a text survives being written and read again.
void check_reading(std::string_view text) {
  const auto task = tovu::parse_task(text, kPath);
  if (!task) return;
  FUZZ_CHECK(task->file == kPath);
  FUZZ_CHECK(task->body == tovu::trim_white_space(task->body));
  check_written_and_read(*task);
}

tovu::Task consume_task(FuzzedDataProvider& input) {
  tovu::Task task;
  task.file = input.ConsumeRandomLengthString(64);
  task.from = input.ConsumeRandomLengthString(64);
  task.to = input.ConsumeRandomLengthString(64);
  task.title = input.ConsumeRandomLengthString(128);
  task.due = input.ConsumeRandomLengthString(32);
  task.ref = input.ConsumeRandomLengthString(128);
  task.status = input.ConsumeRandomLengthString(16);
  task.created = input.ConsumeRandomLengthString(40);
  task.body = input.ConsumeRemainingBytesAsString();
  return task;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_reading(text);
  FuzzedDataProvider input(data, size);
  check_written_and_read(consume_task(input));
  return 0;
}
