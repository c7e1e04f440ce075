// Helpers shared by the GUI tests of app/.
#pragma once

#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/window.h>

// Lets the toolkit handle what is queued (show, size, paint).
void PumpEvents();

// The dialog's children in their tab (creation) order.
std::vector<wxWindow*> ChildrenOf(const wxWindow& parent);

// A label as the template gave it: without the line breaks of wrapping.
wxString UnwrappedLabel(const wxWindow& window);

// Runs `dialog` modally and does `action` once its loop runs; returns
// ShowModal's result (-2 if the dialog was still open after five seconds).
int RunModalWhile(wxDialog& dialog, std::function<void()> action);

// Sends a key press to `window` as the toolkit's char hook would.
void PressKey(wxWindow& window, int keyCode, int modifiers = wxMOD_NONE);

// Clicks the button with `id` on `parent`.
void ClickButton(wxWindow& parent, wxWindowID id);
