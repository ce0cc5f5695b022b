/*
 * Runs the native folder chooser for callers on any thread. pick_folder queues the callback in the
 * shared Inbox under its mutex and schedules start_pending on the UI thread. start_pending drains
 * the queue and opens one dialog per callback. on_response takes its Open record off open_,
 * answers the callback once, and destroys the dialog.
 */
#include "shell/folder_dialog.h"

#include <algorithm>

namespace tovu {
namespace {

DialogOutcome outcome_of(GtkFileChooser* chooser, gint response) {
  // Cancel, close or any other non-accept response reads as no choice.
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  auto file = adopt(gtk_file_chooser_get_file(chooser));
  if (!file) return std::nullopt;
  GCharPtr path(g_file_get_path(file.get()));
  // A chosen location without a local path yields a choice with no path, which differs from a
  // cancel.
  if (!path) return ChosenLocation{std::nullopt};
  return ChosenLocation{std::string(path.get())};
}

}  // namespace

GtkFolderDialog::GtkFolderDialog() : inbox_(std::make_shared<Inbox>()) { inbox_->owner = this; }

GtkFolderDialog::~GtkFolderDialog() {
  std::vector<Callback> dropped;
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->owner = nullptr;
    // Queued callbacks are taken out under the lock and dropped when the destructor ends, outside
    // the lock.
    dropped.swap(inbox_->pending);
  }
  for (const auto& open : open_) {
    // Handlers are disconnected first, so no response reaches an Open record that is about to be
    // freed.
    g_signal_handlers_disconnect_by_data(open->dialog.get(), open.get());
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(open->dialog.get()));
  }
}

void GtkFolderDialog::pick_folder(Callback done) {
  {
    std::lock_guard lock(inbox_->mutex);
    if (inbox_->owner == nullptr) return;  // dropping `done` closes the caller's channel
    inbox_->pending.push_back(std::move(done));
  }
  // The dialog belongs to the UI thread: ask it to start the waiting ones there.
  g_idle_add_full(G_PRIORITY_DEFAULT, start_pending, new std::shared_ptr<Inbox>(inbox_),
                  [](gpointer inbox) { delete static_cast<std::shared_ptr<Inbox>*>(inbox); });
}

gboolean GtkFolderDialog::start_pending(gpointer data) {
  // The idle data is a heap copy of the shared Inbox pointer, so it stays valid after the facility
  // is gone; owner is then null and nothing starts.
  Inbox& inbox = **static_cast<std::shared_ptr<Inbox>*>(data);
  std::vector<Callback> waiting;
  GtkFolderDialog* owner = nullptr;
  {
    std::lock_guard lock(inbox.mutex);
    owner = inbox.owner;
    waiting.swap(inbox.pending);
  }
  if (owner != nullptr) {
    for (auto& done : waiting) owner->start(std::move(done));
  }
  return G_SOURCE_REMOVE;
}

void GtkFolderDialog::start(Callback done) {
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
  // A response for a record no longer listed is ignored.
  if (it == list.end()) return;
  std::unique_ptr<Open> open = std::move(*it);
  list.erase(it);
  g_signal_handlers_disconnect_by_data(dialog, data);
  auto done = std::move(open->done);
  done(outcome_of(GTK_FILE_CHOOSER(dialog), response));
  gtk_native_dialog_destroy(dialog);
}

}  // namespace tovu
