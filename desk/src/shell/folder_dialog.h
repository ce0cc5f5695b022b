#pragma once
// The system folder picker, started on the UI thread; the caller may be any thread.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "commands/facilities.h"
#include "shell/gobject_ptr.h"

namespace tovu {

class GtkFolderDialog : public DialogFacility {
 public:
  GtkFolderDialog() = default;
  GtkFolderDialog(const GtkFolderDialog&) = delete;
  GtkFolderDialog& operator=(const GtkFolderDialog&) = delete;
  // Dialogs still open are closed and their callbacks dropped, so no caller waits for ever.
  ~GtkFolderDialog() override;

  void pick_folder(std::function<void(DialogOutcome)> done) override;

 private:
  struct Open {
    GtkFolderDialog* owner;
    GObjectPtr<GtkFileChooserNative> dialog;
    std::function<void(DialogOutcome)> done;
  };
  void start(std::function<void(DialogOutcome)> done);  // UI thread
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer open);

  std::vector<std::unique_ptr<Open>> open_;  // UI thread only
  // Cleared on destruction so a start request still queued finds no facility.
  std::shared_ptr<GtkFolderDialog*> alive_ = std::make_shared<GtkFolderDialog*>(this);
};

}  // namespace tovu
