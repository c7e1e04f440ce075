// "Repair a copy..." in the Stream details box under Xvfb: offered where the
// health shows a cut or no index, and the copy made through the Save dialog.
#include <cstdlib>
#include <filesystem>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>

#include "app/stream_details_box.h"
#include "tests/app/main_dialog_fixture.h"
#include "tests/streams/media_images.h"

namespace {

// The length of 4 frames is the total in the "kept 1 of 4 video frames" that a test below expects.
const fx::StreamSpec kVideo = {.type = fx::FourCc("vids"),
                               .handler = fx::FourCc("DIVX"),
                               .length = 4,
                               .extras = {fx::Leaf("strf", fx::BitmapInfo({}))}};

class RepairButtonTest : public MainDialogTest {
protected:
    // Whether the box of the file at `path` offers the repair.
    bool Offered(const wxString& path) {
        // The file has to be loaded first, as the box shows stream 0 of whatever the dialog holds.
        // The lambda runs while the box is open, and its return value closes it.
        Load(path);
        bool offered = false;
        wxTEST_DIALOG(m_dialog.Details().ShowFor(0),
                      ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
                          offered = box->OffersRepair();
                          return wxID_OK;
                      }));
        return offered;
    }

    // Makes a copy without the last `drop` bytes and leaves the whole file as it was. `name` must
    // be new in the test's folder, since copy_file fails on an existing target, and `drop` must
    // not be larger than the file.
    wxString Cut(const wxString& whole, const std::string& name, std::uintmax_t drop) {
        const std::filesystem::path from(whole.utf8_string()), to = m_dir / name;
        std::filesystem::copy_file(from, to);
        std::filesystem::resize_file(to, std::filesystem::file_size(to) - drop);
        return FromPath(to);
    }
};

namespace img = fennix::images;

// A Matroska file of one video track and one Cluster, with or without Cues.
img::Bytes Matroska(bool cues) {
    const img::Bytes cluster = img::Cluster(64);
    const img::Bytes tracks = img::Tracks({img::VideoTrack(1, "V_VP8", 40000000)});
    const img::Bytes info = img::Info(40);
    // The positions in a SeekHead count from the start of the Segment's data, and the SeekHead
    // itself stands first there. This one, with zeros for positions, is built just to learn its
    // size; that works as long as the size does not depend on the positions.
    const img::Bytes seek =
        img::SeekHead({{0x1549A966, 0}, {0x1654AE6B, 0}, {0x1C53BB6B, 0}});  // sized first
    // Each offset adds the sizes of the parts before it, in the order in which they are joined
    // below: SeekHead, Info, Tracks, Cluster, Cues. A change to that order must be made in both
    // places.
    const std::uint64_t infoAt = seek.size(), tracksAt = infoAt + info.size(),
                        cuesAt = tracksAt + tracks.size() + cluster.size();
    // Without Cues, the third entry and the last element both use the id 0xEC, a Void element of
    // zero bytes, so the file keeps its layout and lacks only the index.
    return img::Cat(
        {img::EbmlHeader(),
         img::Segment(img::Cat(
             {cues ? img::SeekHead(
                         {{0x1549A966, infoAt}, {0x1654AE6B, tracksAt}, {0x1C53BB6B, cuesAt}})
                   : img::SeekHead({{0x1549A966, infoAt}, {0x1654AE6B, tracksAt}, {0xEC, 0}}),
              info, tracks, cluster, cues ? img::Cues() : img::El(0xEC, img::Bytes(9, 0))}))});
}

// The box offers the repair exactly where fennix-repair mends the file.
TEST_F(RepairButtonTest, OfferedWhereTheRepairMendsTheFile) {
    // An EXPECT is used because a lambda that returns a value cannot hold an ASSERT.
    const auto write = [&](const std::string& name, const img::Bytes& bytes) {
        const std::filesystem::path path = m_dir / name;
        EXPECT_TRUE(fx::WriteFile(path, bytes));
        return FromPath(path);
    };
    const img::Bytes mdat = img::Box("mdat", img::Bytes(3, 1));
    const wxString whole = WriteAvi("whole.avi", {kVideo});
    const wxString mp4 =
        write("whole.mp4", img::Cat({img::Ftyp(), img::Moov({img::Mp4Track{}}), mdat}));
    const wxString mkv = write("whole.mkv", Matroska(true));
    // The files are made while the table is filled in, row by row from the top. Each container is
    // there whole and, for AVI and Matroska, also damaged: by a cut, or by having no Cues.
    const struct {
        wxString file;
        bool offered;
    } cases[] = {
        {whole, false},
        {Cut(whole, "cut.avi", 10), true},
        {mp4, false},
        {mkv, false},
        {write("no-cues.mkv", Matroska(false)), true},
        {Cut(mkv, "cut.mkv", 20), true},
    };
    for (const auto& c : cases) EXPECT_EQ(Offered(c.file), c.offered) << c.file;
}

TEST_F(RepairButtonTest, TheCopyIsMadeWhereTheSaveDialogSays) {
    const wxString cut = Cut(WriteAvi("whole.avi", {kVideo}), "cut.avi", 10);
    const std::filesystem::path copy = m_dir / "chosen.avi";
    Load(cut);
    wxString proposed, result, yes;
    // Three dialogs are expected in this order: the details box, the Save dialog and the message
    // with the result. One that is missing or out of turn fails the test.
    wxTEST_DIALOG(
        m_dialog.Details().ShowFor(0), ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
            // The click is sent to the box as an event, so no pointer or window focus is needed.
            wxCommandEvent click(wxEVT_BUTTON, CStreamDetailsBox::kRepairId);
            box->ProcessWindowEvent(click);
            return wxID_OK;
        }),
        ExpectShown<wxFileDialog>([&](wxFileDialog* save) {
            // The proposed name has to be read before SetPath replaces it.
            proposed = save->GetFilename();
            // GTK's chooser takes the name once it has looked at the folder.
            save->SetPath(FromPath(copy));
            // The wait ends after 5 s at the latest, so a chooser that never takes the path leads
            // to a failed check and not to a hanging test.
            for (wxStopWatch waited; save->GetPath() != FromPath(copy) && waited.Time() < 5000;) {
                wxYield();
                wxMilliSleep(5);
            }
            return wxID_OK;
        }),
        ExpectShown<wxMessageDialog>([&](wxMessageDialog* done) {
            result = done->GetMessage();
            yes = done->GetYesLabel();
            // Answering No keeps the copy from being opened in another program.
            return wxID_NO;
        }));
    EXPECT_EQ(proposed, "cut.repaired.avi");
    EXPECT_TRUE(yes.EndsWith("Open the copy")) << yes;  // GTK writes its mnemonic as "_"
    EXPECT_TRUE(result.StartsWith(cut + ": it is cut short\nkept 1 of 4 video frames")) << result;
    EXPECT_TRUE(result.EndsWith("wrote " + FromPath(copy) + "\n")) << result;
    fennix::MediaFile repaired;
    // The copy is read again from the disk, so the checks below rest on the file itself and not on
    // what the message says about it.
    ASSERT_EQ(repaired.Open(copy), fennix::ReadStatus::kOk);
    EXPECT_FALSE(repaired.Health().cutShort);
    EXPECT_TRUE(repaired.Health().hasIdx1);
}

// "Open the copy" where nothing can open it (no opener on PATH): a box says
// so, naming the copy, and its button puts the path on the clipboard.
TEST_F(RepairButtonTest, OpeningTheCopyWithNoProgramSaysSoInABox) {
    const wxString cut = Cut(WriteAvi("whole.avi", {kVideo}), "cut.avi", 10);
    const std::filesystem::path copy = m_dir / "opened.avi";
    const char* oldPath = std::getenv("PATH");
    // The value is copied because the pointer from getenv may no longer hold after setenv.
    const std::string path = oldPath != nullptr ? oldPath : "";
    // This folder stays empty. As the whole of PATH, it makes every search for an opener fail.
    std::filesystem::create_directories(m_dir / "bin");
    Load(cut);
    wxTEST_DIALOG(
        m_dialog.Details().ShowFor(0), ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
            wxCommandEvent click(wxEVT_BUTTON, CStreamDetailsBox::kRepairId);
            box->ProcessWindowEvent(click);
            return wxID_OK;
        }),
        ExpectShown<wxFileDialog>([&](wxFileDialog* save) {
            save->SetPath(FromPath(copy));
            for (wxStopWatch waited; save->GetPath() != FromPath(copy) && waited.Time() < 5000;) {
                wxYield();
                wxMilliSleep(5);
            }
            // From here on, no program can be found to open anything.
            setenv("PATH", (m_dir / "bin").c_str(), 1);
            return wxID_OK;
        }),
        ExpectShown<wxMessageDialog>([](wxMessageDialog*) { return wxID_YES; }));
    wxString message, copyLabel;
    bool shown = false;
    // The box that reports the failure comes only after the details box has closed, so events are
    // pumped until it shows, for 10 s at most.
    wxTEST_DIALOG(
        for (wxStopWatch waited; !shown && waited.Time() < 10000;) {
            wxYield();
            wxMilliSleep(5);
        },
        ExpectShown<wxMessageDialog>([&](wxMessageDialog* box) {
            shown = true;
            message = box->GetMessage();
            copyLabel = box->GetHelpLabel();
            // The Help button carries the label "Copy path"; answering with it is what puts the
            // path on the clipboard.
            return wxID_HELP;
        }));
    // The environment belongs to the whole process, so PATH is put back for the tests that run
    // after this one.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(message, "No program is installed to open " + FromPath(copy));
    EXPECT_TRUE(copyLabel.EndsWith("Copy path")) << copyLabel;
    wxString copied;
    // If the clipboard cannot be opened, the text stays empty and the last check fails. Once
    // opened, it has to be closed again so that others can use it.
    if (wxTheClipboard->Open()) {
        wxTextDataObject text;
        if (wxTheClipboard->GetData(text)) copied = text.GetText();
        wxTheClipboard->Close();
    }
    EXPECT_EQ(copied, FromPath(copy));
}

}  // namespace
