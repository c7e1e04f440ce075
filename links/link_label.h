// A static text that behaves as a web link: link colours, underline,
// pointing-hand pointer, a tooltip with the address, size fitted to its text.
#pragma once

#include <memory>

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
    ~CLinkLabel() override;

    // Two-step creation used by the dialog builder; runs the attach set-up
    // (target from text and back, FitToText, arrow pointer, tooltip).
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                const wxSize& size, long style = 0);

    void AssignUrl(const wxString& url);
    void MarkVisited(bool visited);
    void FitToText();

    // The error box for a failed launch of `url`, with a button to copy it;
    // the caller has already beeped. `hasBrowser` false says none is installed.
    static void ShowLaunchError(int code, const wxString& url, bool hasBrowser = true);

    // Clicks launch through this layer instead of the system's; not owned,
    // and it must outlive every launch that a click starts.
    void UseLaunchPlatform(links::LaunchPlatform* platform);

    // Draws the text as the label's paint does, on any device context.
    void DrawLink(wxDC& dc);

    // The pointer shown over the label; the owning dialog sets it.
    void SetPointer(const wxCursor& pointer) { m_hPointer = pointer; }
    const wxCursor& Pointer() const { return m_hPointer; }

    // State as the tests look at it.
    const wxString& Target() const { return m_strTarget; }
    bool IsVisited() const { return m_bVisited; }
    const wxColour& NormalColour() const { return m_clrNormal; }
    const wxColour& VisitedColour() const { return m_clrVisited; }
    const wxFont& UnderlineFont() const { return m_underlineFont; }
    const wxToolTip* Tip() const { return m_tip; }
    // Whether a launch that a click started has not reported back yet.
    bool IsLaunching() const { return m_launchesPending > 0; }

private:
    struct LaunchReply;

    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnPointerOver(wxMouseEvent& event);
    void OnClicked();
    // The outcome of a click's launch, back on the UI thread.
    void OnLaunched(int result, bool hasBrowser = true);

    wxCursor m_hPointer;
    const wxColour m_clrNormal;
    const wxColour m_clrVisited;
    bool m_bVisited = false;
    wxString m_strTarget;
    // Made from the label's font at the first paint, then reused.
    wxFont m_underlineFont;
    // Owned through the window (SetToolTip); null until Create.
    wxToolTip* m_tip = nullptr;

    links::LaunchPlatform* m_platform = nullptr;
    // Shared with the threads that launch, which report back only while the
    // label lives.
    std::shared_ptr<LaunchReply> m_reply;
    int m_launchesPending = 0;

    wxDECLARE_NO_COPY_CLASS(CLinkLabel);
    wxDECLARE_EVENT_TABLE();
};
