// Modal-dialog expectations for the GUI tests: a dialog that was not expected
// fails the test and is dismissed with Cancel instead of blocking the run.
#pragma once

#include <functional>

#include <wx/filedlg.h>
#include <wx/modalhook.h>

class CTestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS CTestModalHook
#include <wx/testing.h>

class CTestModalHook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    int Enter(wxDialog* dlg) override {
        const int rc = wxTestingModalHook::Enter(dlg);
        return rc == wxID_NONE ? wxID_CANCEL : rc;
    }
};

// Expects a dialog of type T; `onShown` looks at it and gives ShowModal's result.
template <class T>
class ExpectShown : public wxExpectModalBase<T, ExpectShown<T>> {
public:
    explicit ExpectShown(std::function<int(T*)> onShown) : m_onShown(std::move(onShown)) {}

protected:
    int OnInvoked(T* dlg) const override { return m_onShown(dlg); }

private:
    std::function<int(T*)> m_onShown;
};

// Expects the Open dialog and chooses `path` in it (or cancels with `id`).
// GTK's chooser takes a new file name only once it has looked at the folder,
// so the choice is waited for.
class ExpectOpenChoice : public wxExpectModalBase<wxFileDialog, ExpectOpenChoice> {
public:
    explicit ExpectOpenChoice(const wxString& path, int id = wxID_OK) : m_path(path), m_id(id) {}

protected:
    int OnInvoked(wxFileDialog* dlg) const override;

private:
    wxString m_path;
    int m_id;
};

// Runs `code` and fails the test if it shows any modal dialog.
#define EXPECT_NO_MODAL_DIALOG(code)                               \
    do {                                                           \
        CTestModalHook noDialogHook(__FILE__, __LINE__, __func__); \
        code;                                                      \
        noDialogHook.CheckUnmetExpectations();                     \
    } while (false)
