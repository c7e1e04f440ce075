// The main dialog, shown, with a folder for the files it loads: the fixture
// of the dialog's GUI tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "app/main_dialog.h"
#include "app/resource.h"
#include "sample/avi_builder.h"
#include "tests/app/gui_test_support.h"
#include "tests/app/modal_expect.h"

namespace fx = fennix::fixtures;

inline fx::Bytes AviBytes(const std::vector<fx::StreamSpec>& streams) {
    fx::AviSpec spec;
    spec.streams = streams;
    return fx::BuildAvi(spec).bytes;
}

inline wxString FromPath(const std::filesystem::path& path) {
    return wxString::FromUTF8(path.string());
}

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dialog.Show();
        PumpEvents();
    }

    wxWindow& Control(int id) {
        wxWindow* window = m_dialog.FindWindow(id);
        EXPECT_NE(window, nullptr) << "no control " << id;
        return window != nullptr ? *window : m_dialog;
    }

    wxString PathBox() { return static_cast<wxTextCtrl&>(Control(IDC_PATH)).GetValue(); }

    wxListCtrl& List() { return static_cast<wxListCtrl&>(Control(IDC_STREAM_LIST)); }

    CLinkLabel& Link(int id) { return static_cast<CLinkLabel&>(Control(id)); }

    void Click(int id) { ClickButton(m_dialog, id); }

    // "CHARGER", and `path` chosen in the Open dialog.
    void Load(const wxString& path) { wxTEST_DIALOG(Click(IDC_LOAD), ExpectOpenChoice(path)); }

    // Loads a file that cannot be opened; returns the message box's text.
    wxString LoadFailing(const wxString& path) {
        wxString message;
        wxTEST_DIALOG(Click(IDC_LOAD), ExpectOpenChoice(path), ExpectFailureBox(message));
        return message;
    }

    // Runs `action`, which must show the open failure's box; returns its text.
    wxString FailureBoxOf(const std::function<void()>& action) {
        wxString message;
        wxTEST_DIALOG(action(), ExpectFailureBox(message));
        return message;
    }

    // The open failure's box, owned by the dialog, without caption or icon;
    // its text goes to `message`.
    ExpectShown<wxMessageDialog> ExpectFailureBox(wxString& message) {
        return ExpectShown<wxMessageDialog>([this, &message](wxMessageDialog* box) {
            message = box->GetMessage();
            EXPECT_EQ(box->GetCaption(), "");
            EXPECT_EQ(box->GetEffectiveIcon(), wxICON_NONE);
            EXPECT_EQ(box->GetParent(), &m_dialog);
            EXPECT_EQ(box->GetMessageDialogStyle() & (wxYES_NO | wxCANCEL), 0);
            return wxID_OK;
        });
    }

    std::vector<std::vector<wxString>> Rows() {
        std::vector<std::vector<wxString>> rows;
        for (int item = 0; item < List().GetItemCount(); ++item) {
            std::vector<wxString> cells;
            for (int column = 0; column < 5; ++column)
                cells.push_back(List().GetItemText(item, column));
            rows.push_back(cells);
        }
        return rows;
    }

    wxString WriteAvi(const std::string& name, const std::vector<fx::StreamSpec>& streams) {
        const std::filesystem::path path = m_dir / name;
        EXPECT_TRUE(fx::WriteFile(path, AviBytes(streams)));
        return FromPath(path);
    }

    wxString WriteJunk(const std::string& name) {
        const std::filesystem::path path = m_dir / name;
        const std::array<std::uint8_t, 5> text{'h', 'e', 'l', 'l', 'o'};
        EXPECT_TRUE(fx::WriteFile(path, text));
        return FromPath(path);
    }

    fx::TempDir m_dir;
    CMainDialog m_dialog;
};
