// The dialog and the window libraries it needs live in a module of their
// own, <bin>/../lib/fennix/gui/fennix-gui.so (the build tree's layout and the
// installed one), so that a run that shows no window never loads them. A
// folder of its own, which the system's library cache never looks at.
#pragma once

#include <optional>
#include <string>

// The module's entry: `program` is argv[0], `file` the argument's bytes or
// null. Returns the exit status.
#define FENNIX_DIALOG_ENTRY "fennix_run_dialog"
extern "C" {
using FennixRunDialog = int (*)(const char* program, const char* file);
}

namespace fennix {

// Opens the module and runs the dialog; status 1, with the reason on standard
// error, when the module cannot be opened.
int RunDialogModule(const char* program, const std::optional<std::string>& file);

}  // namespace fennix
