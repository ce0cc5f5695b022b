#pragma once
// The system folder picker, started on the UI thread; the caller may be any thread.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "commands/facilities.h"
#include "shell/gobject_ptr.h"

namespace tovu {

class GtkFolderDialog : public DialogFacility {
 public:
  GtkFolderDialog();
  GtkFolderDialog(const GtkFolderDialog&) = delete;
  GtkFolderDialog& operator=(const GtkFolderDialog&) = delete;
  // Dialogs still open or not yet started are dropped with their callbacks, so no caller waits
  // for ever.
  ~GtkFolderDialog() override;

  void pick_folder(std::function<void(DialogOutcome)> done) override;

 private:
  using Callback = std::function<void(DialogOutcome)>;
  // Requests on their way from the callers' threads to the UI thread.
  struct Inbox {
    std::mutex mutex;
    GtkFolderDialog* owner;  // null once the facility is gone
    std::vector<Callback> pending;
  };
  struct Open {
    GtkFolderDialog* owner;
    GObjectPtr<GtkFileChooserNative> dialog;
    Callback done;
  };

  static gboolean start_pending(gpointer inbox);  // UI thread
  void start(Callback done);                      // UI thread
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer open);

  std::shared_ptr<Inbox> inbox_;
  std::vector<std::unique_ptr<Open>> open_;  // UI thread only
};

}  // namespace tovu
