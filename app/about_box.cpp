/*
 * Builds the box from its template, then centres it; without a top-level owner it uses the screen.
 */
#include "app/about_box.h"

#include <wx/toplevel.h>

#include "app/resource.h"

CAboutBox::CAboutBox(wxWindow* owner) {
    if (!CreateFromTemplate(owner, IDD_ABOUTBOX)) return;
    const auto* frame = wxDynamicCast(owner, wxTopLevelWindow);
    if (frame != nullptr && !frame->IsIconized())
        CentreOnParent();
    else
        CentreOnScreen();
}
