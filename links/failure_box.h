// The box that says why something could not be opened, with a button that
// copies what the user may want to open by hand (an address, a path): a
// message box's text cannot be selected on every desktop.
#pragma once

#include <wx/string.h>

#include "translation/translate.h"

class wxWindow;

namespace links {

// The button's label, in English; the box translates it.
inline constexpr const char* kCopyAddressLabel = fennix::translation::TrNoop("&Copy address");
inline constexpr const char* kCopyPathLabel = fennix::translation::TrNoop("&Copy path");

// A modal box with the exclamation icon, `message`, OK, and a button
// labelled `copyLabel` that puts `copyable` on the clipboard; the caption is
// the application's name.
void ShowFailureBox(wxWindow* parent, const wxString& message, const wxString& copyable,
                    const wxString& copyLabel);

}  // namespace links
