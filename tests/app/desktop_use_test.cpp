// The main dialog as a desktop program: files dropped on it, rows copied out
// of it, Ctrl+O, the Open dialog's folder and its filters as GTK applies them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "streams/stream_table.h"
#include "tests/app/main_dialog_fixture.h"
#include "tests/streams/media_images.h"
#include "tests/support/child_process.h"

namespace {

// Three streams of different types, so that a selection can leave out the middle row. The last
// handler contains a tab and a backslash, which makes the copied text and the lister's output
// agree on awkward characters too.
const std::vector<fx::StreamSpec> kThreeStreams{
    {.type = fx::FourCc("vids"),
     .handler = fx::FourCc("H264"),
     .scale = 1001,
     .rate = 30000,
     .length = 900},
    {.type = fx::FourCc("auds"), .handler = 0x55, .scale = 1, .rate = 48000, .length = 1440000},
    {.type = fx::FourCc("txts"),
     .handler = fx::FourCc("a\tb\\"),
     .scale = 1,
     .rate = 1,
     .length = 3},
};

// Adds drops, clipboard access and row selection to the shown main dialog. The expected clipboard
// text comes from running the command-line lister on the same file, so the two outputs are held to
// each other and not to a text written here.
class DesktopUseTest : public MainDialogTest {
protected:
    // Drops `files` on the drop target of `window` and lets the dialog load.
    static void Drop(wxWindow& window, const std::vector<wxString>& files) {
        // The cast gives null both for a window without a drop target and for a target of another
        // kind. The assertion leaves only this helper; the calling test carries on and fails on
        // its own checks.
        auto* target = dynamic_cast<wxFileDropTarget*>(window.GetDropTarget());
        ASSERT_NE(target, nullptr) << "no file drop target";
        wxArrayString names;
        for (const wxString& file : files) names.Add(file);
        // The target is called directly, without a real drag; the point 5, 5 is merely some
        // position in the window.
        EXPECT_TRUE(target->OnDropFiles(5, 5, names));
        PumpEvents();
    }

    // What the clipboard holds as text.
    static wxString Clipboard() {
        // The locker opens the clipboard and closes it at the end of the scope. Each failure
        // returns a text of its own, so it shows up in the comparison and cannot pass for copied
        // rows.
        wxClipboardLocker locked;
        if (!locked) return "(the clipboard cannot be opened)";
        wxTextDataObject text;
        return wxTheClipboard->GetData(text) ? text.GetText() : wxString("(no text)");
    }

    static void SetClipboard(const wxString& text) {
        wxClipboardLocker locked;
        if (!locked) return;
        // The clipboard takes ownership of the data object, so it must not be deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(text));
    }

    // fennix-list's lines for `path`, those numbered in `keep` (all for none).
    static wxString ListerLines(const wxString& path, const std::vector<std::size_t>& keep) {
        const auto run = fennix::testing::RunProcess({FENNIX_LIST_PATH, path.utf8_string()});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> lines;
        std::string::size_type start = 0;
        // Each piece keeps its newline: "a\nb\n" gives "a\n" from offset 0 and "b\n" from offset
        // 2, and the search from 4 ends the loop. Text after the last newline would be dropped.
        for (std::string::size_type end; (end = run.out.find('\n', start)) != std::string::npos;
             start = end + 1)
            lines.push_back(run.out.substr(start, end - start + 1));
        std::string out;
        // Lines are numbered from 0 like the list's rows, so a row's index also picks its line.
        // The file's order is kept whatever the order in `keep`.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (keep.empty() || std::find(keep.begin(), keep.end(), i) != keep.end())
                out += lines[i];
        return wxString::FromUTF8(out);
    }

    void Select(const std::vector<long>& items) {
        for (long item = 0; item < List().GetItemCount(); ++item) {
            const bool chosen = std::find(items.begin(), items.end(), item) != items.end();
            // Every row is set or cleared, so nothing remains of an earlier selection. The mask
            // limits the change to the selected bit and leaves the focus alone.
            List().SetItemState(item, chosen ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
    }
};

TEST_F(DesktopUseTest, ADroppedFileIsLoadedAsAChosenOne) {
    const wxString first = WriteAvi("first.avi", kThreeStreams);
    const wxString second = WriteAvi("second.avi", {{.handler = fx::FourCc("XVID")}});
    Drop(m_dialog, {first, second});
    // Of several dropped files only the first is loaded.
    EXPECT_EQ(PathBox(), first);
    EXPECT_EQ(m_dialog.Path(), first);
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows()[0][1], "H264");

    // Anywhere on the dialog: the list too, over rows already shown.
    Drop(List(), {second});
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0][1], "XVID");

    const wxString junk = WriteJunk("junk.avi");
    // A drop that fails goes the way of a failed choice: the message box appears, the path box
    // names the new file and the old rows are gone.
    EXPECT_EQ(FailureBoxOf([&] { Drop(Control(IDC_PATH), {junk}); }),
              wxString::FromUTF8(fennix::OpenFailureMessage(junk.utf8_string())));
    EXPECT_EQ(PathBox(), junk);
    EXPECT_EQ(List().GetItemCount(), 0);
}

// MP4 and Matroska files list their tracks, whatever their names say; an MP4
// cut before its movie header says so in the empty table's tooltip.
TEST_F(DesktopUseTest, DroppedMp4AndMatroskaFilesListTheirTracks) {
    namespace im = fennix::images;
    const auto write = [this](const std::string& name, const im::Bytes& bytes) {
        EXPECT_TRUE(fx::WriteFile(m_dir / name, bytes));
        return FromPath(m_dir / name);
    };
    // At 40000000 ns a frame the video runs at 1000000000 / 40000000 = 25 frames a second, so the
    // 2000 ms of the segment hold the 50 frames expected below. The audio's length is 48000 * 2 =
    // 96000 samples.
    const im::Bytes mkv =
        im::Cat({im::EbmlHeader(),
                 im::Segment(im::Cat(
                     {im::Info(2000.0), im::Tracks({im::VideoTrack(1, "V_VP9", 40000000),
                                                    im::AudioTrack(2, "A_OPUS", 48000.0)})}))});
    const im::Bytes mp4 = im::Cat({im::Ftyp(), im::Moov({im::Mp4Track{}})});
    // The file is cut inside the 5000 bytes of media data, so no movie header follows. It is still
    // recognised as MP4, which is why a notice row with a tooltip is expected and not a message
    // box.
    im::Bytes cut = im::Cat({im::Ftyp(), im::Box("mdat", im::Bytes(5000, 0))});
    cut.resize(2000);

    Drop(m_dialog, {write("clip.webm", mkv)});
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[0], (std::vector<wxString>{"vids", "V_VP9", "1000000000", "40000000", "50"}));
    EXPECT_EQ(Rows()[1], (std::vector<wxString>{"auds", "A_OPUS", "48000", "1", "96000"}));
    // The name says AVI but the content is MP4. The rate 12800 over the scale 512 is 25 frames a
    // second.
    Drop(m_dialog, {write("named-avi.avi", mp4)});
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0], (std::vector<wxString>{"vids", "avc1", "12800", "512", "3"}));
    Drop(m_dialog, {write("cut.mp4", cut)});
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0][0], "Could not open any streams");
    EXPECT_TRUE(m_dialog.Details().TooltipFor(0).StartsWith("The movie header is missing"));
}

TEST_F(DesktopUseTest, CtrlCCopiesTheSelectedRowsOrAllAsFennixListPrintsThem) {
    const wxString path = WriteAvi("clip.avi", kThreeStreams);
    Load(path);
    const struct {
        const char* name;
        std::vector<long> selected;
        std::vector<std::size_t> lines;
    } cases[] = {
        {"none selected", {}, {}},
        {"first and last", {0, 2}, {0, 2}},
        {"one", {1}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.selected);
        // A known text goes in first; otherwise the rows copied by the previous case could pass
        // for this one's.
        SetClipboard("before");
        PressKey(List(), 'C', wxMOD_CONTROL);
        EXPECT_EQ(Clipboard(), ListerLines(path, c.lines));
    }
    // Outside the list, Ctrl+C is the focused control's own.
    SetClipboard("before");
    PressKey(Control(IDC_LOAD), 'C', wxMOD_CONTROL);
    EXPECT_EQ(Clipboard(), "before");
}

TEST_F(DesktopUseTest, TheContextMenuCopiesTheRows) {
    const wxString path = WriteAvi("clip.avi", kThreeStreams);
    Load(path);
    // The menu is built but not popped up, since a popup would wait for a user. The test takes the
    // entry's id from it and sends the command event itself.
    const std::unique_ptr<wxMenu> menu = m_dialog.CreateContextMenu();
    ASSERT_GT(menu->GetMenuItemCount(), 0u);
    const wxMenuItem* copy = menu->FindItemByPosition(0);
    EXPECT_EQ(copy->GetItemLabelText(), "Copy rows");
    Select({1, 2});
    SetClipboard("before");
    wxCommandEvent choice(wxEVT_MENU, copy->GetId());
    choice.SetEventObject(&m_dialog);
    m_dialog.ProcessWindowEvent(choice);
    EXPECT_EQ(Clipboard(), ListerLines(path, {1, 2}));

    // Nothing listed, nothing copied.
    LoadFailing(WriteJunk("junk.avi"));
    SetClipboard("before");
    // The same event is sent again, now with an empty list: the clipboard must keep its text and
    // not be overwritten with an empty one.
    m_dialog.ProcessWindowEvent(choice);
    EXPECT_EQ(Clipboard(), "before");
}

TEST_F(DesktopUseTest, CtrlOIsTheLoadCommand) {
    const wxString path = WriteAvi("clip.avi", kThreeStreams);
    // The macro runs the key press and answers the Open dialog that it must bring up; without such
    // a dialog the test fails.
    wxTEST_DIALOG(PressKey(m_dialog, 'O', wxMOD_CONTROL), ExpectOpenChoice(path));
    EXPECT_EQ(PathBox(), path);
    EXPECT_EQ(List().GetItemCount(), 3);
    // With Shift held as well it is another key combination and must not open anything.
    EXPECT_NO_MODAL_DIALOG(PressKey(m_dialog, 'O', wxMOD_CONTROL | wxMOD_SHIFT));
}

TEST_F(DesktopUseTest, TheOpenDialogStartsInTheFolderOfTheLastFileLoaded) {
    // Opens the dialog, notes the folder it starts in and cancels. Cancelling loads nothing, so
    // asking does not alter the folder offered next time.
    const auto folderOffered = [this] {
        wxString folder;
        wxTEST_DIALOG(Click(IDC_LOAD), ExpectShown<wxFileDialog>([&](wxFileDialog* open) {
                          folder = open->GetDirectory();
                          EXPECT_EQ(open->GetFilename(), "default.avi");
                          return wxID_CANCEL;
                      }));
        return folder;
    };
    // The first time the platform's choice, the current folder.
    EXPECT_EQ(folderOffered(), "");

    std::filesystem::create_directories(m_dir / "one");
    std::filesystem::create_directories(m_dir / "two");
    const wxString one = WriteAvi("one/a.avi", kThreeStreams);
    Load(one);
    EXPECT_EQ(folderOffered(), FromPath(m_dir / "one"));
    // Whatever loaded it, a failed load too.
    const wxString junk = WriteJunk("two/junk.avi");
    FailureBoxOf([&] { Drop(m_dialog, {junk}); });
    EXPECT_EQ(folderOffered(), FromPath(m_dir / "two"));
}

#ifdef __WXGTK__
TEST_F(DesktopUseTest, GtkFiltersMatchTheNamesThatWindowsMatches) {
    // The dialog is never shown; its native widget already carries the filters, in the order of
    // the wildcard string.
    const std::unique_ptr<wxFileDialog> open = m_dialog.CreateOpenDialog();
    auto* chooser = reinterpret_cast<GtkFileChooser*>(open->GetHandle());
    ASSERT_NE(chooser, nullptr);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    std::vector<GtkFileFilter*> byIndex;
    for (GSList* it = filters; it != nullptr; it = it->next)
        byIndex.push_back(static_cast<GtkFileFilter*>(it->data));
    // Only the list's nodes belong to the caller. The filters themselves stay with the chooser, so
    // the pointers in `byIndex` hold as long as `open` lives.
    g_slist_free(filters);
    ASSERT_EQ(byIndex.size(), 3u);
    EXPECT_STREQ(gtk_file_filter_get_name(byIndex[0]), "AVI files (*.AVI)");
    EXPECT_STREQ(gtk_file_filter_get_name(byIndex[1]), "All files (*.*)");
    EXPECT_STREQ(gtk_file_filter_get_name(byIndex[2]),
                 "Video files "
                 "(*.avi;*.mp4;*.m4v;*.m4a;*.mov;*.3gp;*.mkv;*.webm;*.ts;*.m2ts;*.mts;*.vob;*.mpg;*"
                 ".mpeg;*.wmv;*.wma;*.asf;*.flv;*.ogg;*.ogv;*.oga;*.opus;*.spx)");

    // A pattern has to match the whole name: "clip.avix" and "film.mkv.part" fail because
    // something follows the extension, while ".avi" matches because the star may stand for
    // nothing.
    const struct {
        const char* name;
        bool avi;
        bool video;
    } cases[] = {
        {"clip.avi", true, true},        {"CLIP.AVI", true, true},   {"clip.Avi", true, true},
        {"clip", false, false},          {"Makefile", false, false}, {"a.b.c", false, false},
        {"clip.avix", false, false},     {".avi", true, true},       {"clip.MP4", false, true},
        {"film.mkv", false, true},       {"film.WebM", false, true}, {"phone.3gp", false, true},
        {"clip.Mov", false, true},       {"song.m4a", false, true},  {"clip.m4v", false, true},
        {"film.mkv.part", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GtkFileFilterInfo info{};
        // `contains` tells GTK which fields are filled in; the name patterns are tested against
        // the display name alone.
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = c.name;
        EXPECT_EQ(gtk_file_filter_filter(byIndex[0], &info) != FALSE, c.avi);
        EXPECT_EQ(gtk_file_filter_filter(byIndex[2], &info) != FALSE, c.video);
        // "All files (*.*)" lists every name, with a dot or not.
        EXPECT_TRUE(gtk_file_filter_filter(byIndex[1], &info));
    }
}
#endif  // __WXGTK__

}  // namespace
