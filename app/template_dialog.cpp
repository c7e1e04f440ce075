#include "app/template_dialog.h"

#include <wx/accel.h>

#include "res/dialog_templates.h"

bool CTemplateDialog::CreateFromTemplate(wxWindow* parent, int templateId,
                                         std::span<const ControlBinding> bindings) {
    const fennix::DialogTemplate* tmpl = fennix::FindDialogTemplate(templateId);
    if (tmpl == nullptr || !BuildDialog(*this, parent, *tmpl, bindings)) return false;
    wxAcceleratorEntry help(wxACCEL_NORMAL, WXK_F1, wxID_HELP);
    SetAcceleratorTable(wxAcceleratorTable(1, &help));
    m_built = true;
    return true;
}

// wx would turn Escape into OK in a dialog without a Cancel button, reading the
// controls back; here it cancels, as the close box does.
void CTemplateDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        EndDialog(wxID_CANCEL);
        return;
    }
    event.Skip();
}

void CTemplateDialog::OnClose(wxCloseEvent& WXUNUSED(event)) {
    EndDialog(wxID_CANCEL);
}

// clang-format off
wxBEGIN_EVENT_TABLE(CTemplateDialog, wxDialog)
    EVT_CHAR_HOOK(CTemplateDialog::OnCharHook)
    EVT_CLOSE(CTemplateDialog::OnClose)
wxEND_EVENT_TABLE()
