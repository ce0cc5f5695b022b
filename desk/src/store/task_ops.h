#pragma once
// The request operations on a root: list, create, complete, reopen.
#include <string>
#include <vector>

#include "store/local_time.h"
#include "store/records.h"
#include "store/result.h"

namespace tovu {

std::string title_slug(std::string_view title);

Result<std::vector<Task>> list_tasks(const std::string& root);
// Reads the clock once.
Result<Task> create_task(const std::string& root, const Task& task);
// Same, with a given clock reading (tests).
Result<Task> create_task(const std::string& root, const Task& task, const LocalTime& now);
Result<Task> archive_task(const std::string& root, const std::string& file);
Result<Task> unarchive_task(const std::string& root, const std::string& file);

}  // namespace tovu
