// "Repair a copy..." in the Stream details box under Xvfb: offered where the
// health shows a cut or no index, and the copy made through the Save dialog.
#include <filesystem>

#include <wx/msgdlg.h>
#include <wx/stopwatch.h>

#include "app/stream_details_box.h"
#include "tests/app/main_dialog_fixture.h"

namespace {

const fx::StreamSpec kVideo = {.type = fx::FourCc("vids"),
                               .handler = fx::FourCc("DIVX"),
                               .length = 4,
                               .extras = {fx::Leaf("strf", fx::BitmapInfo({}))}};

class RepairButtonTest : public MainDialogTest {
protected:
    // Whether the box of the file at `path` offers the repair.
    bool Offered(const wxString& path) {
        Load(path);
        bool offered = false;
        wxTEST_DIALOG(m_dialog.Details().ShowFor(0),
                      ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
                          offered = box->OffersRepair();
                          return wxID_OK;
                      }));
        return offered;
    }

    wxString Cut(const wxString& whole, const std::string& name, std::uintmax_t drop) {
        const std::filesystem::path from(whole.utf8_string()), to = m_dir / name;
        std::filesystem::copy_file(from, to);
        std::filesystem::resize_file(to, std::filesystem::file_size(to) - drop);
        return FromPath(to);
    }
};

TEST_F(RepairButtonTest, OfferedWhereTheHealthShowsACutOrNoIndex) {
    const wxString whole = WriteAvi("whole.avi", {kVideo});
    EXPECT_FALSE(Offered(whole));
    EXPECT_TRUE(Offered(Cut(whole, "cut.avi", 10)));
}

TEST_F(RepairButtonTest, TheCopyIsMadeWhereTheSaveDialogSays) {
    const wxString cut = Cut(WriteAvi("whole.avi", {kVideo}), "cut.avi", 10);
    const std::filesystem::path copy = m_dir / "chosen.avi";
    Load(cut);
    wxString proposed, result, yes;
    wxTEST_DIALOG(
        m_dialog.Details().ShowFor(0), ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
            wxCommandEvent click(wxEVT_BUTTON, CStreamDetailsBox::kRepairId);
            box->ProcessWindowEvent(click);
            return wxID_OK;
        }),
        ExpectShown<wxFileDialog>([&](wxFileDialog* save) {
            proposed = save->GetFilename();
            // GTK's chooser takes the name once it has looked at the folder.
            save->SetPath(FromPath(copy));
            for (wxStopWatch waited; save->GetPath() != FromPath(copy) && waited.Time() < 5000;) {
                wxYield();
                wxMilliSleep(5);
            }
            return wxID_OK;
        }),
        ExpectShown<wxMessageDialog>([&](wxMessageDialog* done) {
            result = done->GetMessage();
            yes = done->GetYesLabel();
            return wxID_NO;
        }));
    EXPECT_EQ(proposed, "cut.repaired.avi");
    EXPECT_TRUE(yes.EndsWith("Open the copy")) << yes;  // GTK writes its mnemonic as "_"
    EXPECT_TRUE(result.StartsWith(cut + ": it is cut short\nkept 1 of 4 video frames")) << result;
    EXPECT_TRUE(result.EndsWith("wrote " + FromPath(copy) + "\n")) << result;
    fennix::MediaFile repaired;
    ASSERT_EQ(repaired.Open(copy), fennix::ReadStatus::kOk);
    EXPECT_FALSE(repaired.Health().cutShort);
    EXPECT_TRUE(repaired.Health().hasIdx1);
}

}  // namespace
