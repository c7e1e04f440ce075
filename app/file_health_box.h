// The modal "File health" box of a file that lists no stream: how whole it
// is and why nothing could be listed, in words, as the row's tooltip says it,
// so that a keyboard user learns it too.
#pragma once

#include <wx/dialog.h>

#include "streams/file_health.h"

class CFileHealthBox : public wxDialog {
public:
    CFileHealthBox(wxWindow* parent, const fennix::FileHealth& health);

    // The box's sentences, one a line: the row's tooltip text.
    wxString Text() const { return m_text; }

private:
    wxString m_text;
};
