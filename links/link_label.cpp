#include "links/link_label.h"

#include <mutex>
#include <system_error>
#include <thread>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include "links/failure_box.h"
#include "links/launcher.h"

// What a launch thread needs to report back: the label while it lives.
struct CLinkLabel::LaunchReply {
    std::mutex mutex;
    CLinkLabel* label = nullptr;
};

CLinkLabel::CLinkLabel()
    : m_clrNormal(0, 0, 238), m_clrVisited(85, 26, 139), m_reply(std::make_shared<LaunchReply>()) {
    m_reply->label = this;
}

CLinkLabel::~CLinkLabel() {
    // A thread still launching finds no label; the events it queued before
    // go with the window.
    const std::lock_guard lock(m_reply->mutex);
    m_reply->label = nullptr;
}

bool CLinkLabel::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                        const wxSize& size, long style) {
    // Only FitToText sizes the label. Clicks need no extra style: the generic
    // static text always receives them.
    if (!wxGenericStaticText::Create(parent, id, label, pos, size, style | wxST_NO_AUTORESIZE))
        return false;
    // The base binds its own paint handler at creation; a later binding runs first.
    Bind(wxEVT_PAINT, &CLinkLabel::OnPaint, this);
    if (m_strTarget.empty()) m_strTarget = GetLabel();
    if (GetLabel().empty()) SetLabel(m_strTarget);
    FitToText();
    m_hPointer = wxCursor(wxCURSOR_ARROW);
    // The tooltip covers the whole window, which is the label's client area.
    m_tip = new wxToolTip(m_strTarget);
    SetToolTip(m_tip);
    return true;
}

void CLinkLabel::AssignUrl(const wxString& url) {
    m_strTarget = url;
    // Before Create, the address only waits to be the label's text.
    if (GetHandle() == nullptr) return;
    FitToText();
    if (m_tip) m_tip->SetTip(url);
}

void CLinkLabel::MarkVisited(bool visited) {
    m_bVisited = visited;
    Refresh(true);
}

void CLinkLabel::FitToText() {
    // Already in the parent's client coordinates.
    wxRect rect = GetRect();
    wxSize text;
    {
        // Measured with the context's own font: the label's font is not
        // selected first, and the underlined one never.
        wxClientDC dc(this);
        text = dc.GetTextExtent(GetLabel());
    }

    if (HasFlag(wxALIGN_CENTRE_VERTICAL)) {
        const int inset = (rect.height - text.y) / 2;
        rect.y += inset;
        rect.height -= 2 * inset;
    } else {
        rect.height = text.y;
    }

    if (HasFlag(wxALIGN_CENTRE_HORIZONTAL)) {
        const int inset = (rect.width - text.x) / 2;
        rect.x += inset;
        rect.width -= 2 * inset;
    } else if (HasFlag(wxALIGN_RIGHT)) {
        rect.x += rect.width - text.x;
        rect.width = text.x;
    } else {
        rect.width = text.x;
    }

    SetSize(rect);
}

void CLinkLabel::ShowLaunchError(int code, const wxString& url, bool hasBrowser) {
    links::ShowFailureBox(
        nullptr, wxString::FromUTF8(links::LinkFailureMessage(code, url.utf8_string(), hasBrowser)),
        url, links::kCopyAddressLabel);
}

void CLinkLabel::UseLaunchPlatform(links::LaunchPlatform* platform) {
    m_platform = platform;
}

void CLinkLabel::DrawLink(wxDC& dc) {
    dc.SetTextForeground(m_bVisited ? m_clrVisited : m_clrNormal);
    if (!m_underlineFont.IsOk()) {
        wxFont font = GetFont();
        font.SetUnderlined(true);
        m_underlineFont = font;
    }
    dc.SetFont(m_underlineFont);
    // Nothing paints the background: the dialog shows through.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int alignment =
        GetWindowStyle() & (wxALIGN_CENTRE_HORIZONTAL | wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL);
    dc.DrawLabel(GetLabel(), GetClientRect(), alignment);
}

void CLinkLabel::OnPaint(wxPaintEvent& WXUNUSED(event)) {
    wxPaintDC dc(this);
    DrawLink(dc);
}

void CLinkLabel::OnLeftDown(wxMouseEvent& WXUNUSED(event)) {
    OnClicked();
}

void CLinkLabel::OnPointerOver(wxMouseEvent& event) {
    // The dialog writes m_hPointer directly, so it is applied on every hit.
    if (!GetCursor().IsSameAs(m_hPointer)) SetCursor(m_hPointer);
    event.Skip();
}

void CLinkLabel::OnClicked() {
    // The opener may take seconds: it runs and is waited for off the UI
    // thread, and only its outcome comes back here.
    links::LaunchPlatform& platform = m_platform ? *m_platform : links::SystemLaunchPlatform();
    const std::string url = m_strTarget.utf8_string();
    ++m_launchesPending;
    try {
        std::thread([reply = m_reply, &platform, url] {
            const int result = links::LaunchUrl(platform, url, links::kShowWindow);
            const bool browser = result > links::kLaunchFailureLimit || platform.HasWebBrowser();
            const std::lock_guard lock(reply->mutex);
            if (CLinkLabel* label = reply->label)
                label->CallAfter([label, result, browser] { label->OnLaunched(result, browser); });
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the system is out of resources.
        OnLaunched(0);
    }
}

void CLinkLabel::OnLaunched(int result, bool hasBrowser) {
    --m_launchesPending;
    m_bVisited = result > links::kLaunchFailureLimit;
    if (m_bVisited) {
        MarkVisited(true);
    } else {
        wxBell();
        ShowLaunchError(result, m_strTarget, hasBrowser);
    }
}

// The paint handler is bound in Create, after the base's own.
// clang-format off
wxBEGIN_EVENT_TABLE(CLinkLabel, wxGenericStaticText)
    EVT_LEFT_DOWN(CLinkLabel::OnLeftDown)
    EVT_ENTER_WINDOW(CLinkLabel::OnPointerOver)
    EVT_MOTION(CLinkLabel::OnPointerOver)
wxEND_EVENT_TABLE()
