#pragma once
// The folder-picker command: runs on a worker, waits for the dialog, answers from there.
#include "commands/dispatcher.h"
#include "commands/facilities.h"
#include "store/result.h"

namespace tovu {

// "URL is not a valid path": the dialog chose something that is no local folder.
inline constexpr char kNotAPathText[] = "URL is not a valid path";
// A folder name that is no UTF-8 cannot travel as text without becoming another path, which the
// store would then read and write in place of the chosen one.
inline constexpr char kNotUnicodeText[] = "path is not valid Unicode";

// The JSON text answered for one dialog outcome: the path as a JSON string, or null.
Result<std::string> pick_outcome_json(const DialogOutcome& outcome);

// Opens the dialog, blocks this thread until the dialog's callback sends its outcome or is
// dropped unsent, and answers. Blocks for as long as the dialog is open: never call it on the
// UI thread.
void run_pick_folder(DialogFacility& dialog, Responder responder);

}  // namespace tovu
