// A dialog made from a template, with the framework's dialog keys: Escape and
// the close box cancel it, F1 asks the application for help.
#pragma once

#include <span>

#include <wx/dialog.h>

#include "app/dialog_builder.h"

class CTemplateDialog : public wxDialog {
public:
    CTemplateDialog() = default;

    // Whether the window and every control of its template were made; a
    // dialog that was not is never shown.
    bool IsBuilt() const { return m_built; }

protected:
    // Builds the template's window and controls; false when it cannot.
    bool CreateFromTemplate(wxWindow* parent, int templateId,
                            std::span<const ControlBinding> bindings = {});

private:
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    bool m_built = false;

    wxDECLARE_NO_COPY_CLASS(CTemplateDialog);
    wxDECLARE_EVENT_TABLE();
};
