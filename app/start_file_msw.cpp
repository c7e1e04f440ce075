#include <wx/filename.h>

#include "app/inspector_app.h"

// The argument is UTF-8, read from the wide command line.
wxString StartFilePath(const std::string& argument) {
    return wxFileName(wxString::FromUTF8(argument)).GetAbsolutePath();
}
