// The About box: the program's icon, name and version, and a credit line.
#pragma once

#include "app/template_dialog.h"

class CAboutBox : public CTemplateDialog {
public:
    // Modal over `owner`, centred on it (on the screen while it is minimised).
    explicit CAboutBox(wxWindow* owner = nullptr);

    wxDECLARE_NO_COPY_CLASS(CAboutBox);
};
