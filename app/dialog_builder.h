// Turns a dialog template into wx controls on a wxDialog.
#pragma once

#include <functional>
#include <span>

#include <wx/dialog.h>

#include "res/dialog_templates.h"

// Creates the window of a control that the dialog binds to one of its members,
// through the member's own two-step Create; returns the window, or nullptr.
using ControlFactory =
    std::function<wxWindow*(wxWindow* parent, const fennix::ControlTemplate& control,
                            const wxPoint& pos, const wxSize& size)>;

struct ControlBinding {
    int id;  // template id of the control
    ControlFactory create;
};

// The wx id of a template control id: the framework's OK and static ids map to
// wx's own, every other id is kept.
wxWindowID WxIdOf(int templateId);

// The wx style bits of a control's template styles.
long WxStyleOf(const fennix::ControlTemplate& control);

// The wx frame style of a dialog template.
long WxStyleOf(const fennix::DialogTemplate& dialog);

// The font that the template names, or the system's substitute for it.
wxFont TemplateFont(const fennix::DialogTemplate& dialog);

// Creates `dialog` from `tmpl`: caption, font, client size and every control.
// The bound controls are created first, in the order of `bindings` (the order
// of data exchange), then the others; the tab order is the template order
// afterwards. Returns false when a window cannot be created.
bool BuildDialog(wxDialog& dialog, wxWindow* parent, const fennix::DialogTemplate& tmpl,
                 std::span<const ControlBinding> bindings);

// The pixel rectangle of a dialog-unit rectangle on `dialog`.
wxRect DialogUnitsToPixels(const wxWindow& dialog, const fennix::DialogUnitRect& rect);
