#pragma once
// What the dispatcher needs from the desktop: a folder dialog, notifications, a worker to run on.
// The shell implements these on GTK/libnotify; the test driver has its own.
#include <functional>
#include <optional>
#include <string>

#include "store/result.h"

namespace tovu {

// A location chosen in the folder dialog; `path` is empty when it is not a local file-system path.
struct ChosenLocation {
  std::optional<std::string> path;
};

// nullopt: the dialog was cancelled.
using DialogOutcome = std::optional<ChosenLocation>;

class DialogFacility {
 public:
  virtual ~DialogFacility() = default;
  // Opens the folder picker and returns at once; `done` is called once, on any thread, with the
  // outcome. Dropping `done` without calling it means the outcome never comes. Called on a worker
  // of the async runtime, not on the UI thread; the facility starts the dialog on the UI thread.
  virtual void pick_folder(std::function<void(DialogOutcome)> done) = 0;
};

class NotificationFacility {
 public:
  virtual ~NotificationFacility() = default;
  // Hands the notification over and returns; a failure is reported only when it happens before
  // the hand-over.
  virtual Result<void> show(const std::string& title, const std::string& body) = 0;
};

class AsyncRuntime {
 public:
  virtual ~AsyncRuntime() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

}  // namespace tovu
