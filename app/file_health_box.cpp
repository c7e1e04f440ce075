/*
 * Lays out a wrapped text above a Close button and sizes the dialog to fit them. The text is built
 * once, before the window, and kept unwrapped for Text().
 */
#include "app/file_health_box.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/stream_details_text.h"
#include "translation/translate.h"

namespace {

// Spacing in dialog units, as the templates of the other dialogs use them.
constexpr int kMargin = 7;
constexpr int kWrapDialogUnits = 220;

}  // namespace

CFileHealthBox::CFileHealthBox(wxWindow* parent, const fennix::FileHealth& health)
    : m_text(wxString::FromUTF8(fennix::details::FileHealthText(health))) {
    Create(parent, wxID_ANY, wxString::FromUTF8(fennix::translation::Tr("File health")),
           wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    // Set before the conversions below, because dialog units are measured from the dialog's font.
    if (parent != nullptr) SetFont(parent->GetFont());
    const int margin = ConvertDialogToPixels(wxSize(kMargin, 0)).x;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(this, wxID_ANY, m_text);
    // Wrapped before SetSizerAndFit, so that the fitted height counts the broken lines.
    text->Wrap(ConvertDialogToPixels(wxSize(kWrapDialogUnits, 0)).x);
    top->Add(text, 1, wxEXPAND | wxALL, margin);
    // With wxID_OK, wx's own button handling ends the modal loop.
    auto* close = new wxButton(this, wxID_OK, wxString::FromUTF8(fennix::translation::Tr("Close")));
    top->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, margin);
    SetSizerAndFit(top);
    close->SetDefault();
    close->SetFocus();
    CentreOnParent();
}
