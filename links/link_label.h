// A static text that behaves as a web link: link colours, underline,
// pointing-hand pointer, a tooltip with the address, size fitted to its text.
#pragma once

#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/generic/stattextg.h>
#include <wx/string.h>

// The generic static text draws itself, so it gets mouse clicks on every
// port; GTK's native label has no window of its own.
class CLinkLabel : public wxGenericStaticText {
public:
    CLinkLabel();

    // Two-step creation used by the dialog builder; runs the attach set-up
    // (target from text and back, FitToText, arrow pointer, tooltip).
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                const wxSize& size, long style = 0);

    void AssignUrl(const wxString& url);
    void MarkVisited(bool visited);
    void FitToText();

    // Written directly by the owning dialog.
    wxCursor m_hPointer;

    // (further members and operations are the implementation's)

    wxDECLARE_NO_COPY_CLASS(CLinkLabel);
};
