// Fennix's entry on POSIX systems. This program links no window library: it
// answers the command line at once and opens the dialog's module only when
// the dialog will show.
#include <string>
#include <vector>

#include "app/dialog_module.h"
#include "app/start_arguments.h"
#include "console/standard_streams.h"
#include "translation/console_catalogs.h"

int main(int argc, char** argv) {
    (void)fennix::console::GuardStandardStreams();
    fennix::translation::UseConsoleCatalogs();
    // The arguments' bytes as they are: a name need not be valid in any
    // encoding to name a file.
    const char* program = argc > 0 ? argv[0] : "fennix";
    return fennix::StartFennix(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                               [program](const std::optional<std::string>& file) {
                                   return fennix::RunDialogModule(program, file);
                               });
}
