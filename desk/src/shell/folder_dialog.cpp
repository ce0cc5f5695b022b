#include "shell/folder_dialog.h"

#include <algorithm>

#include "shell/gobject_ptr.h"

namespace tovu {

namespace {

struct StartRequest {
  std::weak_ptr<GtkFolderDialog*> facility;
  std::function<void(DialogOutcome)> done;
};

DialogOutcome outcome_of(GtkFileChooser* chooser, gint response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  auto file = adopt(gtk_file_chooser_get_file(chooser));
  if (!file) return std::nullopt;
  GCharPtr path(g_file_get_path(file.get()));
  if (!path) return ChosenLocation{std::nullopt};
  return ChosenLocation{std::string(path.get())};
}

}  // namespace

GtkFolderDialog::~GtkFolderDialog() {
  *alive_ = nullptr;
  // Start requests still queued now find no facility and drop their callbacks.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  for (const auto& open : open_) {
    g_signal_handlers_disconnect_by_data(open->dialog.get(), open.get());
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(open->dialog.get()));
  }
}

void GtkFolderDialog::pick_folder(std::function<void(DialogOutcome)> done) {
  // The dialog belongs to the UI thread: ask it to start one there.
  auto* request = new StartRequest{alive_, std::move(done)};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<StartRequest*>(data);
        if (auto facility = r->facility.lock(); facility && *facility) {
          (*facility)->start(std::move(r->done));
        }
        return G_SOURCE_REMOVE;
      },
      request, [](gpointer data) { delete static_cast<StartRequest*>(data); });
}

void GtkFolderDialog::start(std::function<void(DialogOutcome)> done) {
  // No title, start folder, filters or owner window: the system's defaults.
  auto dialog = adopt(gtk_file_chooser_native_new(nullptr, nullptr,
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr,
                                                  nullptr));
  auto open = std::make_unique<Open>(Open{this, std::move(dialog), std::move(done)});
  g_signal_connect(open->dialog.get(), "response", G_CALLBACK(on_response), open.get());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(open->dialog.get()));
  open_.push_back(std::move(open));
}

void GtkFolderDialog::on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto& list = static_cast<Open*>(data)->owner->open_;
  const auto it = std::find_if(list.begin(), list.end(),
                               [data](const auto& open) { return open.get() == data; });
  if (it == list.end()) return;
  std::unique_ptr<Open> open = std::move(*it);
  list.erase(it);
  g_signal_handlers_disconnect_by_data(dialog, data);
  auto done = std::move(open->done);
  done(outcome_of(GTK_FILE_CHOOSER(dialog), response));
  gtk_native_dialog_destroy(dialog);
}

}  // namespace tovu
