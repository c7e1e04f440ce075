// A static text that behaves as a web link: link colours, underline,
// pointing-hand pointer, a tooltip with the address, size fitted to its text.
#pragma once

#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/generic/stattextg.h>
#include <wx/string.h>

#include "links/launch_platform.h"

class wxDC;
class wxMouseEvent;
class wxPaintEvent;
class wxToolTip;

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

    // Opens url through the platform (the system's when none is given);
    // a status above 32 is success.
    static int LaunchUrl(const wxString& url, int showCmd,
                         links::LaunchPlatform& platform = links::SystemLaunchPlatform());
    // The error box for a failed launch; the caller has already beeped.
    static void ShowLaunchError(int code);

    // Clicks launch through this layer instead of the system's; not owned.
    void UseLaunchPlatform(links::LaunchPlatform* platform);

    // Draws the text as the label's paint does, on any device context.
    void DrawLink(wxDC& dc);

    // Written directly by the owning dialog.
    wxCursor m_hPointer;

    const wxColour m_clrNormal;
    const wxColour m_clrVisited;
    bool m_bVisited = false;
    const bool m_bUnderline = true;
    const bool m_bFitToText = true;
    wxString m_strTarget;
    // Made from the label's font at the first paint, then reused.
    wxFont m_underlineFont;
    // Owned through the window (SetToolTip); null until Create.
    wxToolTip* m_tip = nullptr;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnPointerOver(wxMouseEvent& event);
    void OnClicked();

    links::LaunchPlatform* m_platform = nullptr;

    wxDECLARE_NO_COPY_CLASS(CLinkLabel);
    wxDECLARE_EVENT_TABLE();
};
