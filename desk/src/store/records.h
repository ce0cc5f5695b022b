#pragma once
// The two records the store hands out; plain values, field order is the JSON key order.
#include <string>

namespace tovu {

struct Task {
  std::string file;
  std::string from;
  std::string to;
  std::string title;
  std::string due;
  std::string ref;
  std::string status;
  std::string created;
  std::string body;

  bool operator==(const Task&) const = default;
};

struct Member {
  std::string name;
  std::string yomi;
  std::string icon;

  bool operator==(const Member&) const = default;
};

}  // namespace tovu
