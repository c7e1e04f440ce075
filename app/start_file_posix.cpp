#include <filesystem>
#include <system_error>

#include <wx/strconv.h>

#include "app/inspector_app.h"

// The file system's own bytes, through the converter that the dialog's file
// calls use to get them back, so that a name in no encoding still opens.
// Only valid once the toolkit has started: it sets that converter up.
wxString StartFilePath(const std::string& argument) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(argument, error);
    if (error) path = argument;
    return wxString(path.c_str(), *wxConvFileName);
}
