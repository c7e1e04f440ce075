// The main dialog: its controls, columns, Load command, keys and system menu.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include "app/about_box.h"
#include "app/dialog_builder.h"
#include "app/inspector_app.h"
#include "app/main_dialog.h"
#include "app/open_file_filter.h"
#include "app/resource.h"
#include "sample/avi_builder.h"
#include "streams/stream_table.h"
#include "tests/app/gui_test_support.h"
#include "tests/app/main_dialog_fixture.h"
#include "tests/app/modal_expect.h"

namespace fx = fennix::fixtures;

namespace {

// The second handler is 0, which the list shows as an empty cell and not as a number or as four
// odd characters.
const std::vector<fx::StreamSpec> kTwoStreams{
    {.type = fx::FourCc("vids"),
     .handler = fx::FourCc("DIVX"),
     .scale = 1,
     .rate = 25,
     .length = 50},
    {.type = fx::FourCc("auds"), .handler = 0, .scale = 4, .rate = 176400, .length = 88200},
};

}  // namespace

TEST_F(MainDialogTest, ControlsInTemplateOrderWithTheirIdsAndTexts) {
    // A null text means that the label is not compared, as for the ninth control.
    struct Expected {
        wxWindowID id;
        wxClassInfo* kind;
        const char* text;
    };
    const std::array<Expected, 10> expected{{
        {wxID_OK, wxCLASSINFO(wxButton), "&Quitter"},
        {IDC_STREAM_LIST, wxCLASSINFO(wxListCtrl), "List1"},
        {wxID_STATIC, wxCLASSINFO(wxStaticText), "Fichier AVI"},
        {IDC_LOAD, wxCLASSINFO(wxButton), "CHARGER"},
        {IDC_PATH, wxCLASSINFO(wxTextCtrl), ""},
        {IDC_LINK_CONEXANT, wxCLASSINFO(CLinkLabel), "Conexant"},
        {wxID_STATIC, wxCLASSINFO(wxStaticText), "Trouver le compresseur du Codec sur :"},
        {IDC_LINK_MICROSOFT, wxCLASSINFO(CLinkLabel), "Microsoft"},
        {0, wxCLASSINFO(wxStaticText), nullptr},
        {0, wxCLASSINFO(wxStaticText),
         "NOTE : La colonne pour CO vous indique le type de compresseur. Allez sur Conexant ou "
         "Microsoft pour connaitre votre codec"},
    }};
    const std::vector<wxWindow*> children = ChildrenOf(m_dialog);
    // Checked before the loop, which uses the same index for both sequences.
    ASSERT_EQ(children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "control " << i);
        EXPECT_EQ(children[i]->GetId(), expected[i].id);
        EXPECT_TRUE(children[i]->IsKindOf(expected[i].kind));
        if (expected[i].text != nullptr) {
            // Mnemonics are removed on both sides and line breaks from wrapping are turned into
            // spaces, so the texts compare equal however the font wraps them. This would also hide
            // a lost "&", which is why the button's raw label is checked after the loop.
            EXPECT_EQ(UnwrappedLabel(*children[i]),
                      wxControl::RemoveMnemonics(wxString::FromUTF8(expected[i].text)));
        }
    }
    EXPECT_EQ(children[0]->GetLabel(), "&Quitter");
    EXPECT_EQ(m_dialog.GetTitle(), "Fennix");
    // The check in the table also accepts any class derived from wxListCtrl; this one asks for the
    // program's own list class.
    EXPECT_TRUE(children[1]->IsKindOf(wxCLASSINFO(CStreamListCtrl)));
}

TEST_F(MainDialogTest, KeyboardReachesOnlyTheFourTabStopsInTemplateOrder) {
    std::vector<wxWindowID> tabStops;
    for (wxWindow* child : ChildrenOf(m_dialog))
        if (child->IsFocusable() && child->CanAcceptFocusFromKeyboard())
            tabStops.push_back(child->GetId());
    // The links and the plain texts must be missing here, and the ids have to come in the
    // template's order because that is the order Tab follows.
    EXPECT_EQ(tabStops, (std::vector<wxWindowID>{wxID_OK, IDC_STREAM_LIST, IDC_LOAD, IDC_PATH}));
    // The default item is the one Enter triggers: the quit button, not the load button.
    EXPECT_EQ(m_dialog.GetDefaultItem(), m_dialog.FindWindow(wxID_OK));
}

TEST_F(MainDialogTest, ControlsStayInsideTheDialogWithoutOverlapping) {
    // A rectangle made from a size starts at 0, 0. The children's rectangles are relative to the
    // same client area, so the two can be compared directly.
    const wxRect client(m_dialog.GetClientSize());
    const std::vector<wxWindow*> children = ChildrenOf(m_dialog);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const wxRect r = children[i]->GetRect();
        EXPECT_TRUE(client.Contains(r)) << "control " << i << " leaves the dialog";
        // Starting at i + 1 tests each pair once and never a control against itself.
        for (std::size_t j = i + 1; j < children.size(); ++j)
            EXPECT_FALSE(r.Intersects(children[j]->GetRect()))
                << "controls " << i << " and " << j << " overlap";
    }
}

TEST_F(MainDialogTest, TextsFitTheirControls) {
    for (wxWindow* child : ChildrenOf(m_dialog)) {
        // Only controls that draw their label are measured; the list and the path box have
        // contents of another kind and are skipped.
        if (!child->IsKindOf(wxCLASSINFO(wxStaticText)) &&
            !child->IsKindOf(wxCLASSINFO(wxButton)) && !child->IsKindOf(wxCLASSINFO(CLinkLabel)))
            continue;
        SCOPED_TRACE(child->GetLabel().utf8_string());
        // Measured with the control's own font, and as multi-line text, because a wrapped label
        // contains line breaks: its width is that of the longest line and its height that of all
        // lines.
        wxClientDC dc(child);
        dc.SetFont(child->GetFont());
        const wxSize text =
            dc.GetMultiLineTextExtent(wxControl::RemoveMnemonics(child->GetLabel()));
        const wxSize size = child->GetSize();
        EXPECT_LE(text.x, size.x);
        EXPECT_LE(text.y, size.y);
    }
}

TEST_F(MainDialogTest, ColumnsAreAFifthOfTheListsWindowWidth) {
    const wxListCtrl& list = List();
    // The last title ends in a space, which is part of the expected text. Its literal is split
    // after \xa9 because the following "e" would otherwise count as another hex digit.
    const std::array<wxString, 5> titles{"Type", "PourCC", "Taux", "Nivea",
                                         wxString::FromUTF8("Dur\xc3\xa9"
                                                            "e ")};
    ASSERT_EQ(list.GetColumnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        wxListItem item;
        // The mask tells GetColumn which fields to fill in; a field left out would not hold the
        // column's value.
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
        ASSERT_TRUE(list.GetColumn(column, item));
        EXPECT_EQ(item.GetText(), titles[static_cast<std::size_t>(column)]);
        EXPECT_EQ(item.GetAlign(), wxLIST_FORMAT_LEFT);
        // Integer division of the whole window width, borders included: a list 403 pixels wide
        // gives five columns of 80 and leaves 3 pixels over.
        EXPECT_EQ(list.GetColumnWidth(column), list.GetSize().x / 5);
    }
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_TRUE(list.HasFlag(wxLC_REPORT));
    // Several rows can be selected, for copying.
    EXPECT_FALSE(list.HasFlag(wxLC_SINGLE_SEL));
}

TEST_F(MainDialogTest, LinksGetTheirAddresses) {
    EXPECT_EQ(Link(IDC_LINK_CONEXANT).Target(), "http://www.webartz.com/fourcc/indexcod.htm");
    EXPECT_EQ(Link(IDC_LINK_MICROSOFT).Target(),
              "http://www.microsoft.com/hwdev/archive/devdes/fourcc.asp");
    // A link also needs a valid pointer of its own, apart from its target.
    EXPECT_TRUE(Link(IDC_LINK_CONEXANT).Pointer().IsOk());
    EXPECT_TRUE(Link(IDC_LINK_MICROSOFT).Pointer().IsOk());
}

TEST_F(MainDialogTest, OpensCentredInTheScreensWorkArea) {
    const int display = wxDisplay::GetFromWindow(&m_dialog);
    // The "not found" value is negative and would turn into a huge index in the cast below, so the
    // test stops here first.
    ASSERT_NE(display, wxNOT_FOUND);
    // The client area leaves out panels and task bars, so the dialog is centred in the space that
    // windows can really use. The tolerance of 2 pixels below covers the halving of odd sizes.
    const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    const wxRect frame = m_dialog.GetScreenRect();
    EXPECT_NEAR(frame.x + frame.width / 2, area.x + area.width / 2, 2);
    EXPECT_NEAR(frame.y + frame.height / 2, area.y + area.height / 2, 2);
}

TEST_F(MainDialogTest, DialogHasIconsAndStartsWithAnEmptyPath) {
    const wxIconBundle icons = m_dialog.GetIcons();
    // Without a fallback the bundle answers only with an icon of exactly this size. Otherwise a
    // 32-pixel icon could stand in for a missing 16-pixel one.
    EXPECT_TRUE(icons.GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NONE).IsOk());
    EXPECT_TRUE(icons.GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NONE).IsOk());
    EXPECT_TRUE(m_dialog.Path().empty());
    EXPECT_EQ(PathBox(), "");
}

TEST_F(MainDialogTest, OpenDialogIsBuiltAsTheLoadCommandNeedsIt) {
    // Two rounds, because the first one ends by setting another path: the second dialog must again
    // offer the default name and the first filter.
    for (int click = 0; click < 2; ++click) {
        const std::unique_ptr<wxFileDialog> open = m_dialog.CreateOpenDialog();
        EXPECT_EQ(open->GetTitle(), "Load a media file");
        EXPECT_EQ(open->GetFilename(), "default.avi");
        // The two filters the dialog always had, in their order, then every container.
        const wxString video =
            "*.avi;*.mp4;*.m4v;*.m4a;*.mov;*.3gp;*.mkv;*.webm;*.ts;*.m2ts;*.mts;*.vob;*.mpg;*.mpeg;"
            "*.wmv;*.wma;*.asf;*.flv;*.ogg;*.ogv;*.oga;*.opus;*.spx";
#ifdef __WXMSW__
        // Windows gets the patterns as they are, since it ignores case when matching names.
        EXPECT_EQ(open->GetWildcard(), "AVI files (*.AVI)|*.AVI|All files (*.*)|*.*|Video files (" +
                                           video + ")|" + video);
#else
        // GTK's chooser matches case: the same filter in patterns it takes.
        EXPECT_EQ(open->GetWildcard(),
                  "AVI files (*.AVI)|*.[aA][vV][iI]|All files (*.*)|*|Video files (" + video +
                      ")|" + DesktopPattern(video));
#endif
        // Index 0 is the AVI filter, so the wider video filter is offered but not preselected.
        EXPECT_EQ(open->GetFilterIndex(), 0);
        EXPECT_TRUE(open->HasFlag(wxFD_OPEN));
        EXPECT_TRUE(open->HasFlag(wxFD_FILE_MUST_EXIST));
        EXPECT_FALSE(open->HasFlag(wxFD_MULTIPLE));
        EXPECT_EQ(open->GetParent(), &m_dialog);
        // A second click shows the initial name again, not the last choice.
        open->SetPath("/elsewhere/other.avi");
    }
}

TEST_F(MainDialogTest, GoodFileFillsTheListAndThePathBox) {
    // The third stream tests the limits of the cells. Its handler is 0x206261E9, read from the
    // lowest byte: E9, 61, 62, 20, which is an accented e, "a", "b" and a space. Rate and scale
    // lie above the signed 32-bit range, so 0x80000000 has to appear as 2147483648 and not as a
    // negative number.
    std::vector<fx::StreamSpec> streams = kTwoStreams;
    streams.push_back(fx::StreamSpec{.type = fx::FourCc("txts"),
                                     .handler = 0x20626100 | 0xE9,
                                     .scale = 0xFFFFFFFFu,
                                     .rate = 0x80000000u,
                                     .length = 3});
    const wxString path = WriteAvi("clip.avi", streams);
    Load(path);
    EXPECT_EQ(m_dialog.Path(), path);
    EXPECT_EQ(PathBox(), path);
    const std::vector<std::vector<wxString>> expected{
        {"vids", "DIVX", "25", "1", "50"},
        {"auds", "", "176400", "4", "88200"},
        {"txts",
         wxString::FromUTF8("\xc3\xa9"
                            "ab "),
         "2147483648", "4294967295", "3"},
    };
    // The whole table is compared, so an extra row or one in the wrong order fails as well.
    EXPECT_EQ(Rows(), expected);
}

TEST_F(MainDialogTest, FileWithoutStreamsShowsTheSingleNoticeRow) {
    // A valid file with no streams is not a failure: no message box appears, and a single row
    // carries the notice in its first cell with the other four empty.
    Load(WriteAvi("empty.avi", {}));
    EXPECT_EQ(Rows(),
              (std::vector<std::vector<wxString>>{{"Could not open any streams", "", "", "", ""}}));
}

TEST_F(MainDialogTest, BadFileShowsTheMessageAndLeavesTheListEmpty) {
    const wxString path = WriteJunk("notes.avi");
    // LoadFailing expects the Open dialog first and the message box after it, in that order, and
    // hands back the box's text.
    EXPECT_EQ(LoadFailing(path),
              wxString::FromUTF8(fennix::OpenFailureMessage(path.utf8_string())));
    // The path box names the file even though it could not be opened, while the list has no rows
    // at all, not even the notice row.
    EXPECT_EQ(PathBox(), path);
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(MainDialogTest, SecondLoadReplacesTheRowsAndAFailedOneEmptiesThem) {
    Load(WriteAvi("one.avi", {{.type = fx::FourCc("vids"),
                               .handler = fx::FourCc("XVID"),
                               .scale = 1,
                               .rate = 30,
                               .length = 9}}));
    ASSERT_EQ(List().GetItemCount(), 1);

    Load(WriteAvi("two.avi", kTwoStreams));
    // Two rows and not three: the earlier file's row is replaced, not added to.
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[0][1], "DIVX");

    const wxString bad = WriteJunk("bad.avi");
    LoadFailing(bad);
    EXPECT_EQ(List().GetItemCount(), 0);
    // The path follows the failed file as well, so the emptied list and the path box still belong
    // together.
    EXPECT_EQ(PathBox(), bad);
}

TEST_F(MainDialogTest, CancelChangesNothing) {
    // Cancelling before anything was loaded must leave the dialog in its initial state.
    wxTEST_DIALOG(Click(IDC_LOAD), ExpectOpenChoice("", wxID_CANCEL));
    EXPECT_TRUE(m_dialog.Path().empty());
    EXPECT_EQ(List().GetItemCount(), 0);

    const wxString path = WriteAvi("clip.avi", kTwoStreams);
    Load(path);
    const auto rows = Rows();
    // A path is set in the dialog before it is cancelled, and it must not be used. The file is
    // junk, so an attempt to load it would clear the rows and bring up a message box that no
    // expectation here covers.
    wxTEST_DIALOG(Click(IDC_LOAD), ExpectOpenChoice(WriteJunk("x.avi"), wxID_CANCEL));
    EXPECT_EQ(m_dialog.Path(), path);
    EXPECT_EQ(PathBox(), path);
    EXPECT_EQ(Rows(), rows);
}

TEST_F(MainDialogTest, EachClickOffersDefaultAviAndTypedTextIsNeverUsed) {
    Load(WriteAvi("first.avi", kTwoStreams));
    auto& pathBox = static_cast<wxTextCtrl&>(Control(IDC_PATH));
    // The text is replaced behind the dialog's back with the path of a file that cannot be opened.
    // If the load command ever used it, the failure would show.
    pathBox.ChangeValue(WriteJunk("typed.avi"));

    wxString offered;
    // The offered name is read while the dialog is up; returning cancel then ends it without a
    // load.
    wxTEST_DIALOG(Click(IDC_LOAD), ExpectShown<wxFileDialog>([&](wxFileDialog* open) {
                      offered = open->GetFilename();
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(offered, "default.avi");

    const wxString second = WriteAvi("second.avi", {{.type = fx::FourCc("vids"),
                                                     .handler = fx::FourCc("XVID"),
                                                     .scale = 1,
                                                     .rate = 30,
                                                     .length = 9}});
    Load(second);
    // The chosen file replaces the typed text, in the box and in the stored path alike.
    EXPECT_EQ(PathBox(), second);
    EXPECT_EQ(m_dialog.Path(), second);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0][1], "XVID");
}

TEST_F(MainDialogTest, LongAndNonAsciiPathsOpenWhole) {
    // Each folder adds a separator and 40 characters until the path has at least 300. Many short
    // components are used because file systems commonly limit a single name to about 255 bytes.
    std::filesystem::path folder = m_dir.path();
    while (folder.string().size() < 300) folder /= std::string(40, 'd');
    std::filesystem::create_directories(folder);
    const std::filesystem::path file =
        folder / std::filesystem::u8path("cl\xc3\xa9 vid\xc3\xa9o.avi");
    ASSERT_TRUE(fx::WriteFile(file, AviBytes(kTwoStreams)));
    const wxString path = FromPath(file);
    // Makes sure that the path really is longer than 260 characters, the classic Windows limit,
    // before the test relies on it.
    ASSERT_GT(path.length(), 260u);
    Load(path);
    // The box must show the path uncut and with its accented letters intact.
    EXPECT_EQ(PathBox(), path);
    EXPECT_EQ(List().GetItemCount(), 2);
}

TEST_F(MainDialogTest, QuitReadsThePathBoxBackWhileEscapeAndTheCloseBoxDoNot) {
    struct Case {
        const char* name;
        std::function<void(CMainDialog&)> act;
        int result;
        bool readsBack;
    };
    // Only the quit button copies the path box into the stored path. The two other ways out give
    // the cancel code and leave the path as it was.
    const std::array<Case, 3> cases{{
        {"Quitter", [](CMainDialog& d) { ClickButton(d, wxID_OK); }, wxID_OK, true},
        {"Escape", [](CMainDialog& d) { PressKey(d, WXK_ESCAPE); }, wxID_CANCEL, false},
        {"close box", [](CMainDialog& d) { d.Close(); }, wxID_CANCEL, false},
    }};
    // The fixture's own dialog is not the one under test; each case runs a separate one modally.
    m_dialog.Hide();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMainDialog dialog;
        const int result = RunModalWhile(dialog, [&] {
            // Typed inside the modal loop, once the dialog has started, so its initialisation
            // cannot overwrite the text.
            static_cast<wxTextCtrl*>(dialog.FindWindow(IDC_PATH))->ChangeValue("typed");
            c.act(dialog);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(dialog.IsShown());
        // Path() starts empty, so an empty result shows that the typed text was not read back.
        EXPECT_EQ(dialog.Path(), c.readsBack ? "typed" : "");
    }
}

TEST_F(MainDialogTest, ShownAgainKeepsItsFiveColumns) {
    m_dialog.Hide();
    m_dialog.Show();
    PumpEvents();
    // Showing the dialog again must not insert the columns again, which would make ten.
    EXPECT_EQ(List().GetColumnCount(), 5);
}

TEST_F(MainDialogTest, SystemMenuEndsWithTheAboutEntry) {
    const std::unique_ptr<wxMenu> menu = m_dialog.CreateSystemMenu();
    ASSERT_GT(menu->GetMenuItemCount(), 0u);
    // Positions count from 0, so the last entry is at the count minus one; the assertion above
    // keeps that from wrapping round on an empty menu.
    const wxMenuItem* last = menu->FindItemByPosition(menu->GetMenuItemCount() - 1);
    EXPECT_EQ(last->GetId(), IDM_ABOUTBOX);
    EXPECT_EQ(last->GetItemLabel(), "&About Fennix...");
}

TEST(AboutEntry, AppearsOnlyForANonEmptyTextAfterASeparator) {
    struct Case {
        bool menuHasItems;
        const char* text;
        std::vector<int> ids;  // wxID_SEPARATOR for a separator
    };
    // The separator needs both an entry before it and a text after it. An empty text therefore
    // adds nothing, not even a separator, and a menu that was empty does not start with one.
    const std::array<Case, 4> cases{{
        {false, "", {}},
        {true, "", {wxID_CLOSE}},
        {false, "&About Fennix...", {IDM_ABOUTBOX}},
        {true, "&About Fennix...", {wxID_CLOSE, wxID_SEPARATOR, IDM_ABOUTBOX}},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.menuHasItems << " '" << c.text << "'");
        wxMenu menu;
        if (c.menuHasItems) menu.Append(wxID_CLOSE, "Close");
        AppendAboutEntry(menu, c.text);
        std::vector<int> ids;
        // Separators are mapped to one fixed id, so a whole menu compares as a plain list of
        // numbers.
        for (const wxMenuItem* item : menu.GetMenuItems())
            ids.push_back(item->IsSeparator() ? wxID_SEPARATOR : item->GetId());
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(MainDialogTest, SystemCommandsOpenTheAboutBoxOnlyForIds16To31) {
    struct Case {
        unsigned id;
        bool opensAbout;
    };
    // The ids 16 to 31 are 0x10 to 0x1F and differ only in their four lowest bits; 15 and 32 are
    // the neighbours just outside. In 0x10010 the bit above the low sixteen is ignored, leaving
    // 0x10, whereas 0xF010 keeps its leading digit and is not the About command.
    const std::array<Case, 10> cases{{
        {16, true},
        {31, true},
        {0x10010, true},  // only the low bits count
        {15, false},
        {32, false},
        {0xF010, false},  // move
        {0xF000, false},  // size
        {0xF060, false},  // close
        {0xF020, false},  // minimise
        {static_cast<unsigned>(wxID_CLOSE), false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        if (c.opensAbout) {
            bool shown = false;
            // The return value tells whether the command was handled here, and the parent check
            // makes sure that the box belongs to this dialog.
            wxTEST_DIALOG(EXPECT_TRUE(m_dialog.OnSysCommand(c.id)),
                          ExpectShown<CAboutBox>([&](CAboutBox* about) {
                              shown = true;
                              EXPECT_EQ(about->GetParent(), &m_dialog);
                              return wxID_OK;
                          }));
            EXPECT_TRUE(shown);
        } else {
            // The command has to be declined, and a dialog that opens all the same fails the test
            // instead of waiting for an answer.
            EXPECT_NO_MODAL_DIALOG(EXPECT_FALSE(m_dialog.OnSysCommand(c.id)));
        }
    }
}

TEST_F(MainDialogTest, ContextMenuEntryReachesTheSystemCommandHandler) {
    // No menu is popped up: the event that choosing the entry would send goes straight to the
    // dialog.
    wxCommandEvent choice(wxEVT_MENU, IDM_ABOUTBOX);
    choice.SetEventObject(&m_dialog);
    wxTEST_DIALOG(m_dialog.ProcessWindowEvent(choice),
                  ExpectShown<CAboutBox>([](CAboutBox*) { return wxID_OK; }));
}

TEST_F(MainDialogTest, HelpCommandNamesTheMissingHelpFile) {
    wxCommandEvent help(wxEVT_MENU, wxID_HELP);
    help.SetEventObject(&m_dialog);
    // The help file sits beside the program, named after it.
    const wxString helpFile =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/app_dialog_test.HLP";
    // The test program stands in the place of the application, so the expected name is built from
    // its own executable's folder. The test relies on no such help file lying there.
    wxTEST_DIALOG(m_dialog.ProcessWindowEvent(help),
                  ExpectShown<wxMessageDialog>([&](wxMessageDialog* box) {
                      EXPECT_EQ(box->GetMessage(),
                                "Cannot open the help file " + helpFile + ": it does not exist.");
                      // Unlike the box for a file that cannot be opened, which has no caption,
                      // this one carries the program's name.
                      EXPECT_EQ(box->GetCaption(), "app_dialog_test");
                      return wxID_OK;
                  }));
}
