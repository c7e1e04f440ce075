/*
 * Translates template ids, styles, fonts and rectangles into their wx counterparts, which
 * BuildDialog applies to a live dialog. Pixel geometry depends on the dialog's font, so the font
 * is set before a rectangle is converted. Controls come from two sources, the caller's factories
 * first and CreatePlainControl for the rest. Both fill one vector indexed like the template, and
 * that vector then drives the tab order.
 */
#include "app/dialog_builder.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/resource.h"
#include "res/app_icon.h"

using fennix::ControlKind;
using fennix::ControlTemplate;
using fennix::DialogTemplate;

// Once built, a mapped control is found by wx's id: FindWindow(wxID_OK), not FindWindow(IDOK).
wxWindowID WxIdOf(int templateId) {
    switch (templateId) {
        case IDOK:
            return wxID_OK;
        case IDC_STATIC:
            return wxID_STATIC;
        default:
            return templateId;
    }
}

// Buttons, edit boxes and icons take over the border bit alone. The default-button, no-prefix and
// tab-stop bits are not turned into wx styles; they are applied through calls on the finished
// window.
long WxStyleOf(const ControlTemplate& control) {
    const std::uint32_t s = control.styles;
    long style = 0;
    if (s & fennix::kStyleBorder) style |= wxBORDER_SUNKEN;
    switch (control.kind) {
        case ControlKind::ListView:
            if (s & fennix::kStyleReport) style |= wxLC_REPORT;
            if (s & fennix::kStyleSingleSel) style |= wxLC_SINGLE_SEL;
            break;
        case ControlKind::StaticText:
            // The template fixes the size; only link labels fit themselves.
            style |= wxST_NO_AUTORESIZE;
            if (s & fennix::kStyleLeft) style |= wxALIGN_LEFT;
            break;
        case ControlKind::PushButton:
        case ControlKind::EditBox:
        case ControlKind::StaticIcon:
            break;
    }
    return style;
}

long WxStyleOf(const DialogTemplate& dialog) {
    const std::uint32_t s = dialog.styles;
    long style = 0;
    if (s & fennix::kDlgCaption) style |= wxCAPTION;
    if (s & fennix::kDlgSysMenu) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (s & fennix::kDlgMinimizeBox) style |= wxMINIMIZE_BOX;
    // Without this flag wx may give a dialog created with no parent the application's top window
    // as its parent.
    if (s & fennix::kDlgAppWindow) style |= wxDIALOG_NO_PARENT;
    return style;
}

wxFont TemplateFont(const DialogTemplate& dialog) {
    return wxFont(wxFontInfo(dialog.pointSize).FaceName(dialog.fontName));
}

// Both corners are converted and then subtracted, instead of converting the size by itself, so
// rounding opens no gap: a control that ends at unit 50 and one that starts there meet at the same
// pixel.
wxRect DialogUnitsToPixels(const wxWindow& dialog, const fennix::DialogUnitRect& rect) {
    const wxPoint topLeft = dialog.ConvertDialogToPixels(wxPoint(rect.x, rect.y));
    const wxPoint bottomRight =
        dialog.ConvertDialogToPixels(wxPoint(rect.x + rect.cx, rect.y + rect.cy));
    return wxRect(topLeft, wxSize(bottomRight.x - topLeft.x, bottomRight.y - topLeft.y));
}

namespace {

wxWindow* CreatePlainControl(wxWindow* parent, const ControlTemplate& control, const wxRect& r) {
    const wxWindowID id = WxIdOf(control.id);
    const wxString text = wxString::FromUTF8(control.text);
    const long style = WxStyleOf(control);
    switch (control.kind) {
        case ControlKind::PushButton: {
            auto* button = new wxButton(parent, id, text, r.GetPosition(), r.GetSize(), style);
            if (control.styles & fennix::kStyleDefault) button->SetDefault();
            return button;
        }
        case ControlKind::ListView: {
            auto* list = new wxListCtrl(parent, id, r.GetPosition(), r.GetSize(), style);
            // The list's constructor takes no text, so the label is set afterwards.
            list->SetLabel(text);
            return list;
        }
        case ControlKind::StaticText: {
            auto* label =
                new wxStaticText(parent, id, wxString(), r.GetPosition(), r.GetSize(), style);
            // SetLabelText shows an ampersand as it is, while SetLabel reads it as a mnemonic
            // mark: "A&B" would show as "AB".
            if (control.styles & fennix::kStyleNoPrefix)
                label->SetLabelText(text);
            else
                label->SetLabel(text);
            // Static texts break their lines at the control's width.
            if (label->GetTextExtent(label->GetLabelText()).x > r.width) label->Wrap(r.width);
            return label;
        }
        case ControlKind::EditBox:
            return new wxTextCtrl(parent, id, text, r.GetPosition(), r.GetSize(), style);
        case ControlKind::StaticIcon: {
            // A static icon takes its image's size, whatever the template says.
            const wxIcon icon = control.image == IDR_MAINFRAME ? LoadAppIcon() : wxIcon();
            return new wxStaticBitmap(parent, id, icon, r.GetPosition(), icon.GetSize(), style);
        }
    }
    // Reached only for a kind outside the cases above; the null makes BuildDialog fail.
    return nullptr;
}

}  // namespace

// A false return undoes nothing: windows created before the failure stay children of `dialog`, so
// the caller must not show it as complete.
bool BuildDialog(wxDialog& dialog, wxWindow* parent, const DialogTemplate& tmpl,
                 std::span<const ControlBinding> bindings) {
    if (!dialog.Create(parent, wxID_ANY, wxString::FromUTF8(tmpl.caption), wxDefaultPosition,
                       wxDefaultSize, WxStyleOf(tmpl)))
        return false;
    dialog.SetFont(TemplateFont(tmpl));
    dialog.SetClientSize(DialogUnitsToPixels(dialog, tmpl.rect).GetSize());

    const auto& controls = tmpl.controls;
    // Null marks a control that has no window yet; the second loop uses this to skip the bound
    // ones.
    std::vector<wxWindow*> windows(controls.size(), nullptr);
    for (const ControlBinding& binding : bindings) {
        // The first control with the id wins, so a bound id has to be unique in the template; a
        // shared one such as IDC_STATIC would only reach its first use.
        const auto it = std::find_if(controls.begin(), controls.end(),
                                     [&](const ControlTemplate& c) { return c.id == binding.id; });
        if (it == controls.end()) return false;
        const wxRect r = DialogUnitsToPixels(dialog, it->rect);
        wxWindow* window = binding.create(&dialog, *it, r.GetPosition(), r.GetSize());
        if (window == nullptr) return false;
        windows[static_cast<std::size_t>(it - controls.begin())] = window;
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (windows[i] != nullptr) continue;
        windows[i] =
            CreatePlainControl(&dialog, controls[i], DialogUnitsToPixels(dialog, controls[i].rect));
        if (windows[i] == nullptr) return false;
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Chaining each window behind its predecessor replaces the creation order. With template
        // A, B, C and only B bound, creation gives B, A, C; moving B after A, then C after B,
        // gives A, B, C.
        if (i > 0) windows[i]->MoveAfterInTabOrder(windows[i - 1]);
        // Only keyboard focus is taken away; a click can still focus the control.
        if (!(controls[i].styles & fennix::kStyleTabStop) && windows[i]->AcceptsFocus())
            windows[i]->DisableFocusFromKeyboard();
    }
    return true;
}
