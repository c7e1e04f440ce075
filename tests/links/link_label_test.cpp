// The link label in a real dialog on a display: size, colours, font,
// tooltip, pointer and what a click does.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/tooltip.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "links/launch_platform.h"
#include "links/link_label.h"
#include "res/link_cursor.h"

namespace {

// Reports every launch as the configured result and remembers the addresses.
class FakePlatform final : public links::LaunchPlatform {
public:
    // Any value above 32 counts as success, so a click succeeds unless a test sets something
    // lower.
    int shellResult = 42;
    // The tests read this only after Click has waited for the launch to finish.
    std::vector<std::string> opened;

    int ShellOpen(const std::string& url, int) override {
        opened.push_back(url);
        return shellResult;
    }
    // No key is ever found, so a failed launch has no registered command to fall back on and the
    // label reports the shell's own code.
    long ReadClassKeyDefault(const std::string&, std::string&) override { return 2; }
    int RunCommandLine(const std::string&, int) override { return 0; }
};

// Answers the error box and checks what it says.
class ExpectLaunchError final : public wxExpectModalBase<wxMessageDialog, ExpectLaunchError> {
public:
    // `answer` wxID_HELP presses the button that copies the address.
    explicit ExpectLaunchError(const wxString& message, int answer = wxID_OK)
        : m_message(message), m_answer(answer) {}

protected:
    // wx calls this instead of showing the box, and the returned value becomes the result of
    // ShowModal. The expectations therefore run inside the label's own error handling, and the
    // label then carries on as if the user had pressed that button.
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetMessage(), m_message);
        EXPECT_EQ(dialog->GetTitle(), wxTheApp->GetAppName());
        const long style = dialog->GetMessageDialogStyle();
        EXPECT_TRUE(style & wxICON_EXCLAMATION);
        EXPECT_TRUE(style & wxOK);
        // Only OK and the help button may be there; the help button is the one that copies the
        // address.
        EXPECT_FALSE(style & (wxCANCEL | wxYES_NO));
        EXPECT_TRUE(style & wxHELP);
        // Only the end of the label is compared, which leaves open what stands before it.
        EXPECT_TRUE(dialog->GetHelpLabel().EndsWith("Copy address")) << dialog->GetHelpLabel();
        return m_answer;
    }

private:
    wxString m_message;
    int m_answer;
};

// Gives each test its own visible dialog and the helpers to put labels on it, click them and look
// at their pixels. Labels are children of the dialog, so the tests create them with new and do not
// delete them.
class LinkLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = new wxDialog(nullptr, wxID_ANY, "links", wxPoint(40, 40), wxSize(420, 240));
        // A dialog with a single child stretches it over its client area.
        new wxWindow(dialog, wxID_ANY, wxPoint(400, 220), wxSize(4, 4));
        dialog->Show();
    }
    // Deleting the dialog deletes its child windows too, so label pointers are dead from here on.
    void TearDown() override { delete dialog; }

    // `rect` is the template the label starts from; the label then fits itself to its text, so its
    // final size usually differs. The check is an EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    CLinkLabel* Make(const wxString& text, const wxRect& rect, long style = 0) {
        auto* label = new CLinkLabel;
        EXPECT_TRUE(
            label->Create(dialog, wxID_ANY, text, rect.GetPosition(), rect.GetSize(), style));
        return label;
    }

    // The reference size for the fitting tests. It is measured apart from the label's own code,
    // with whatever font a new context starts with.
    static wxSize MeasuredOnFreshContext(CLinkLabel* label) {
        wxClientDC dc(label);
        return dc.GetTextExtent(label->GetLabel());
    }

    // Pixels of exactly this colour when the label draws itself on white.
    static int PixelsOf(CLinkLabel* label, const wxColour& colour) {
        const wxSize size = label->GetClientSize();
        // A depth of 24 bits leaves out an alpha channel, so the colours can be compared exactly.
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner block ends the context before the conversion below, since the bitmap
            // should no longer be selected into it by then.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            label->DrawLink(dc);
        }
        const wxImage image = bitmap.ConvertToImage();
        // Each comparison adds 0 or 1. Blended pixels at the edge of a letter do not match, which
        // is why the tests ask for more than 0 and not for a fixed number.
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                count += image.GetRed(x, y) == colour.Red() &&
                         image.GetGreen(x, y) == colour.Green() &&
                         image.GetBlue(x, y) == colour.Blue();
        return count;
    }

    // Sends the button press straight to the label's handler, without moving the real pointer. The
    // press alone starts the launch, and this returns while that may still be running.
    static void Press(CLinkLabel* label) {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetEventObject(label);
        down.SetPosition(wxPoint(1, 1));
        label->GetEventHandler()->ProcessEvent(down);
    }

    // Lets the launch a click started report back; bounded, in case it never does.
    static void WaitForLaunch(CLinkLabel* label) {
        // At most 2000 turns of 5 ms, so at least ten seconds before giving up. Yield is what
        // delivers the pending events; sleeping alone would never let the report arrive.
        for (int i = 0; i < 2000 && label->IsLaunching(); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        EXPECT_FALSE(label->IsLaunching()) << "the launch never reported back";
    }

    // For launches expected to finish soon. A test that looks at the label during the launch has
    // to use Press.
    static void Click(CLinkLabel* label) {
        Press(label);
        WaitForLaunch(label);
    }

    // Lets the display paint the label; bounded, in case it never does.
    static void PaintNow(CLinkLabel* label) {
        label->Refresh();
        label->Update();
        // The underlined font is made by the first paint, so a valid font is the sign that the
        // paint has happened. On a label already painted the loop ends at once.
        for (int i = 0; i < 200 && !label->UnderlineFont().IsOk(); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
    }

    wxDialog* dialog = nullptr;
};

// No address is assigned, so the label's text serves as the target. The underlined font has to be
// checked before any events run, because the first paint would create it.
TEST_F(LinkLabelTest, StartsAsTheFieldsSay) {
    CLinkLabel* label = Make("Conexant", wxRect(10, 10, 60, 20));
    EXPECT_EQ(label->NormalColour(), wxColour(0, 0, 238));
    EXPECT_EQ(label->VisitedColour(), wxColour(85, 26, 139));
    EXPECT_FALSE(label->IsVisited());
    EXPECT_FALSE(label->UnderlineFont().IsOk());
    EXPECT_TRUE(label->Pointer().IsOk());
    EXPECT_EQ(label->Target(), "Conexant");
}

// Fitting may shrink or widen the template, but the edge or centre named by the style stays put.
// Each alignment is tried with templates on both sides of the text's width, as a label that only
// ever shrinks would pass half of the rows.
TEST_F(LinkLabelTest, FitToTextKeepsTheAlignedEdge) {
    const struct {
        const char* name;
        long style;
        const char* text;
        wxRect rect;
    } cases[] = {
        {"left, wider template", 0, "Microsoft", wxRect(20, 30, 200, 40)},
        {"left, narrower template", 0, "Microsoft Corporation", wxRect(20, 30, 8, 4)},
        {"centred, wider template", wxALIGN_CENTRE_HORIZONTAL, "Conexant", wxRect(20, 30, 201, 40)},
        {"centred, narrower template", wxALIGN_CENTRE_HORIZONTAL, "Conexant Systems",
         wxRect(100, 30, 9, 4)},
        {"right, wider template", wxALIGN_RIGHT, "Microsoft", wxRect(20, 30, 200, 40)},
        {"right, narrower template", wxALIGN_RIGHT, "Microsoft Corporation", wxRect(300, 30, 8, 4)},
        {"centred vertically", wxALIGN_CENTRE_VERTICAL, "Microsoft", wxRect(20, 30, 200, 61)},
    };
    for (const auto& c : cases) {
        CLinkLabel* label = Make(c.text, c.rect, c.style);
        // The address differs from the text, so a size taken from the wrong one of the two would
        // show.
        label->AssignUrl("http://h/p.htm");
        const wxSize text = MeasuredOnFreshContext(label);
        const wxRect got = label->GetRect();
        // A centred label keeps the template's centre, which may cost the
        // text's size a pixel when the two differ by an odd number.
        if (c.style & wxALIGN_CENTRE_HORIZONTAL) {
            EXPECT_LE(std::abs(got.width - text.x), 1) << c.name;
            // Half a pixel is the most that rounding can cost. A template at x 20 with width 201
            // has its centre at 120.5; a label 60 wide can at best sit at x 90 or 91, with its
            // centre at 120 or 121.
            EXPECT_LE(std::abs((got.x + got.width / 2.0) - (c.rect.x + c.rect.width / 2.0)), 0.5)
                << c.name;
        } else {
            EXPECT_EQ(got.width, text.x) << c.name;
            // For a right-aligned label x moves with the width, so the right edge is compared
            // instead.
            if (c.style & wxALIGN_RIGHT)
                EXPECT_EQ(got.GetRight(), c.rect.GetRight()) << c.name;
            else
                EXPECT_EQ(got.x, c.rect.x) << c.name;
        }

        if (c.style & wxALIGN_CENTRE_VERTICAL) {
            EXPECT_LE(std::abs(got.height - text.y), 1) << c.name;
            EXPECT_LE(std::abs((got.y + got.height / 2.0) - (c.rect.y + c.rect.height / 2.0)), 0.5)
                << c.name;
        } else {
            EXPECT_EQ(got.y, c.rect.y) << c.name;
            EXPECT_EQ(got.height, text.y) << c.name;
        }
        // Each row's label goes before the next one is made, so they do not pile up in the dialog.
        label->Destroy();
    }
}

TEST_F(LinkLabelTest, FitToTextMeasuresOnAFreshContext) {
    // Whatever font a fresh context of the label starts with (on GTK the
    // label's own), never the underlined one made for painting.
    CLinkLabel* label = Make("Microsoft", wxRect(10, 10, 300, 30));
    // A large bold font makes a size left over from creation clearly wrong. The label has to be
    // fitted again by hand after the change.
    label->SetFont(wxFontInfo(40).Family(wxFONTFAMILY_TELETYPE).Bold());
    label->FitToText();
    EXPECT_EQ(label->GetSize(), MeasuredOnFreshContext(label));
    PaintNow(label);
    ASSERT_TRUE(label->UnderlineFont().IsOk());
    // By now the underlined font exists, and a second fit must give the same size as before it
    // did.
    const wxSize before = label->GetSize();
    label->FitToText();
    EXPECT_EQ(label->GetSize(), before);
}

TEST_F(LinkLabelTest, TextAndTargetFillEachOther) {
    CLinkLabel* label = Make("Conexant", wxRect(10, 10, 60, 20));
    EXPECT_EQ(label->Target(), "Conexant");
    EXPECT_EQ(label->GetLabel(), "Conexant");

    // The other direction: the address is assigned before the window exists and the text is empty,
    // so Create has to keep the address and take the text from it. The width shows that the
    // fitting used the filled-in text, not the empty one.
    auto* preset = new CLinkLabel;
    preset->AssignUrl("http://h/");
    ASSERT_TRUE(preset->Create(dialog, wxID_ANY, "", wxPoint(10, 40), wxSize(60, 20)));
    EXPECT_EQ(preset->Target(), "http://h/");
    EXPECT_EQ(preset->GetLabel(), "http://h/");
    EXPECT_EQ(preset->GetSize().x, MeasuredOnFreshContext(preset).x);
}

// Without an assigned address the tooltip shows the text. Assigning one changes the tooltip and
// the target together but leaves the visible text alone.
TEST_F(LinkLabelTest, TooltipShowsTheAssignedAddress) {
    CLinkLabel* label = Make("Microsoft", wxRect(10, 10, 60, 20));
    ASSERT_NE(label->Tip(), nullptr);
    EXPECT_EQ(label->GetToolTip(), label->Tip());
    EXPECT_EQ(label->GetToolTipText(), "Microsoft");
    label->AssignUrl("http://www.example.com/a.asp");
    EXPECT_EQ(label->GetToolTipText(), "http://www.example.com/a.asp");
    EXPECT_EQ(label->GetLabel(), "Microsoft");
    EXPECT_EQ(label->Target(), "http://www.example.com/a.asp");
}

// Needs no dialog and so no fixture, only the wx set-up done in main.
TEST(LinkCursor, IsAMonochromeHandPointingFromItsHotSpot) {
    const wxImage image = LinkCursorImage();
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetSize(), wxSize(32, 32));
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_X), 5);
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_Y), 0);
    ASSERT_TRUE(image.HasMask());
    // IsTransparent goes by the mask, which is why the mask is asserted first.
    const auto visible = [&](int x, int y) { return !image.IsTransparent(x, y); };
    const auto black = [&](int x, int y) {
        return visible(x, y) && image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 0 &&
               image.GetBlue(x, y) == 0;
    };
    // The tip is the top of the finger, with nothing above or beside it.
    EXPECT_TRUE(black(5, 0));
    // Row 0 shows columns 4 to 6 and nothing else, so the hot spot at column 5 is the middle one
    // of the three.
    for (int x = 0; x < 32; ++x) EXPECT_EQ(visible(x, 0), x >= 4 && x <= 6) << x;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The colour of a masked pixel is never seen, so only visible ones have to be black or
            // white.
            if (!visible(x, y)) continue;
            const bool white = image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 &&
                               image.GetBlue(x, y) == 255;
            EXPECT_TRUE(white || black(x, y)) << x << "," << y;
        }
    }
    EXPECT_TRUE(LoadLinkCursor().IsOk());
}

TEST_F(LinkLabelTest, PointerIsTheOneTheDialogSets) {
    CLinkLabel* label = Make("Microsoft", wxRect(10, 10, 60, 20));
    // Copies of a cursor share their data and IsSameAs compares just that. A label that loaded its
    // own hand would fail, however alike the two look.
    const wxCursor hand = LoadLinkCursor();
    label->SetPointer(hand);
    for (const wxEventType type : {wxEVT_ENTER_WINDOW, wxEVT_MOTION}) {
        // The cursor is cleared before each event, so motion has to set it by itself and cannot
        // pass on what entering the window did.
        label->SetCursor(wxNullCursor);
        wxMouseEvent event(type);
        event.SetEventObject(label);
        label->GetEventHandler()->ProcessEvent(event);
        EXPECT_TRUE(label->GetCursor().IsSameAs(hand)) << type;
    }
}

// The underlined font is a copy of the label's font taken at the first paint; later font changes
// do not reach it. The label's own font must stay without the underline.
TEST_F(LinkLabelTest, UnderlinedFontIsMadeOnceFromTheFirstPaint) {
    CLinkLabel* label = Make("Microsoft", wxRect(10, 10, 60, 20));
    label->SetFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS));
    PaintNow(label);
    ASSERT_TRUE(label->UnderlineFont().IsOk()) << "the label was never painted";
    // This copy shares its data with the label's font, so comparing the data pointers further down
    // tells a font that was kept from an equal one made anew.
    const wxFont first = label->UnderlineFont();
    EXPECT_TRUE(first.GetUnderlined());
    EXPECT_EQ(first.GetPointSize(), 11);
    EXPECT_FALSE(label->GetFont().GetUnderlined());

    label->SetFont(wxFontInfo(20).Family(wxFONTFAMILY_SWISS));
    label->Refresh();
    label->Update();
    wxMemoryDC dc;
    wxBitmap bitmap(10, 10);
    dc.SelectObject(bitmap);
    // Drawing by hand guarantees at least one more draw after the font change, whether or not the
    // display has repainted by now.
    label->DrawLink(dc);
    EXPECT_EQ(label->UnderlineFont().GetRefData(), first.GetRefData());
    EXPECT_EQ(label->UnderlineFont().GetPointSize(), 11);
}

TEST_F(LinkLabelTest, ASuccessfulClickMarksItVisited) {
    CLinkLabel* label = Make("Conexant", wxRect(10, 10, 60, 20));
    label->AssignUrl("http://h/fourcc/indexcod.htm");
    FakePlatform platform;
    label->UseLaunchPlatform(&platform);
    // Both colours are counted before and after the click, so the test sees the colour really
    // change and not just the flag.
    EXPECT_GT(PixelsOf(label, label->NormalColour()), 0);
    EXPECT_EQ(PixelsOf(label, label->VisitedColour()), 0);

    Click(label);
    EXPECT_EQ(platform.opened, std::vector<std::string>{"http://h/fourcc/indexcod.htm"});
    EXPECT_TRUE(label->IsVisited());
    EXPECT_EQ(PixelsOf(label, label->NormalColour()), 0);
    EXPECT_GT(PixelsOf(label, label->VisitedColour()), 0);
}

// Counts the modal dialogs that would have been shown, and shows none.
class DialogCounter final : public wxModalDialogHook {
public:
    // The hook is active for as long as the object lives, so its scope decides which dialogs are
    // counted.
    DialogCounter() { Register(); }
    ~DialogCounter() override { Unregister(); }
    int shown = 0;

protected:
    // Returning a real answer, not wxID_NONE, makes wx skip the dialog and use this as its result.
    // Without that an unexpected box would block the run until someone closed it.
    int Enter(wxDialog*) override {
        ++shown;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(LinkLabelTest, EveryCodeAbove32IsSuccessWithoutAnErrorBox) {
    FakePlatform platform;
    // 33 is the lowest success and the last value the highest int. Each code gets a new label,
    // since a visited one would hide a click that did nothing.
    for (const int code : {33, 42, 2147483647}) {
        CLinkLabel* label = Make("Microsoft", wxRect(10, 10, 60, 20));
        label->UseLaunchPlatform(&platform);
        platform.shellResult = code;
        DialogCounter dialogs;
        Click(label);
        EXPECT_TRUE(label->IsVisited()) << code;
        EXPECT_EQ(dialogs.shown, 0) << code;
    }
}

TEST_F(LinkLabelTest, AFailedClickExplainsAndLeavesItNotVisited) {
    CLinkLabel* label = Make("Conexant", wxRect(10, 10, 60, 20));
    label->AssignUrl("http://h/");
    FakePlatform platform;
    label->UseLaunchPlatform(&platform);
    // One successful click first, so the label is already visited and the failures below have to
    // clear that, not merely leave it unset.
    Click(label);
    ASSERT_TRUE(label->IsVisited());

    const struct {
        int code;
        const char* text;
    } cases[] = {
        {31, "There is no application associated\nwith the given filename extension."},
        {2, "The specified file was not found."},
        {-7, "Unknown Error (-7) occurred."},
        {32, "The specified dynamic-link library was not found."},
    };
    for (const auto& c : cases) {
        platform.shellResult = c.code;
        // The box comes up while Click waits for the launch. wxTEST_DIALOG also fails if no box
        // appears, so a silent failure is caught too.
        wxTEST_DIALOG(Click(label),
                      ExpectLaunchError(wxString("Unable to open hyperlink:\n\n") + c.text));
        EXPECT_FALSE(label->IsVisited()) << c.code;
        EXPECT_GT(PixelsOf(label, label->NormalColour()), 0) << c.code;
    }
    // One successful click and four failed ones, each asking the shell exactly once.
    EXPECT_EQ(platform.opened.size(), 5u);
}

#ifndef _WIN32
// The real opener, replaced on PATH by a script that records its run and
// takes its time, in an XDG tree without a web browser, so that no fallback
// runs; put back afterwards.
class SlowOpenerTest : public LinkLabelTest {
protected:
    void SetUp() override {
        LinkLabelTest::SetUp();
        // mkdtemp writes the final name into this buffer, so it has to be an array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/links-opener-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "bin");
        // Put in front, the folder's xdg-open hides the system's one, while the rest of PATH still
        // finds `sleep` for the script.
        Set("PATH", (m_root / "bin").string() + ":" + Get("PATH"));
        // All four point to a folder that is never created, so neither the user's nor the system's
        // browser settings are found.
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            Set(name, (m_root / "empty").string());
    }

    void TearDown() override {
        for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
        std::filesystem::remove_all(m_root);
        LinkLabelTest::TearDown();
    }

    // An xdg-open that notes its start, sleeps, notes its end and exits.
    void Opener(int seconds, int status) {
        const std::filesystem::path script = m_root / "bin/xdg-open";
        // The end is noted quietly: a test may be over and its folder gone.
        std::ofstream(script) << "#!/bin/sh\necho started >> \"$0.log\"\nsleep " << seconds
                              << "\necho ended 2>/dev/null >> \"$0.log\"\nexit " << status << "\n";
        // The stream was a temporary and is closed by now, so the script is complete. Without the
        // execute bit it could not be run from PATH.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // Reads the file the script names `$0.log`. Before the script has started there is no such
    // file and the result is empty, so the log can be polled.
    std::string OpenerLog() const {
        std::ifstream in(m_root / "bin/xdg-open.log");
        std::string log;
        for (std::string line; std::getline(in, line);) log += line + "\n";
        return log;
    }

    // Lets the UI run until `done`, for at most `seconds`.
    static bool RunUntil(const std::function<bool()>& done, int seconds) {
        // 200 turns of 5 ms make up each second.
        for (int i = 0; i < seconds * 200 && !done(); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        // Asked once more, so a condition that came true in the last turn still counts.
        return done();
    }

private:
    static std::string Get(const char* name) {
        // getenv gives null for an unset name, and a string must not be built from null.
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }
    void Set(const char* name, const std::string& value) {
        // The old value has to be saved before the next line overwrites it; TearDown puts it back.
        m_saved.emplace_back(name, Get(name));
        ::setenv(name, value.c_str(), 1);
    }

    std::filesystem::path m_root;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_F(SlowOpenerTest, AClickReturnsAtOnceAndTheDialogGoesOnPaintingAndAnsweringKeys) {
    // Ten seconds is long enough for all the checks on the dialog to finish while the script still
    // sleeps.
    Opener(10, 0);
    CLinkLabel* label = Make("Conexant", wxRect(10, 10, 60, 20));
    label->AssignUrl("http://h/fourcc/indexcod.htm");
    Press(label);
    // The click is over while the opener has not even ended.
    EXPECT_TRUE(label->IsLaunching());
    EXPECT_FALSE(label->IsVisited());
    // Waits for the script's first line, so what follows is measured while the opener really runs
    // and not before it has started.
    ASSERT_TRUE(RunUntil([&] { return OpenerLog() == "started\n"; }, 10))
        << "the opener never ran: " << OpenerLog();

    int paints = 0;
    int keys = 0;
    auto* canvas = new wxWindow(dialog, wxID_ANY, wxPoint(100, 100), wxSize(50, 50));
    canvas->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        // wx wants a wxPaintDC in every paint handler, even one that draws nothing.
        wxPaintDC dc(canvas);
        ++paints;
    });
    dialog->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent&) { ++keys; });
    canvas->Refresh();
    // QueueEvent takes ownership of the event and deletes it after delivery, so it must be on the
    // heap and is not deleted here.
    auto* key = new wxKeyEvent(wxEVT_CHAR_HOOK);
    key->m_keyCode = 'A';
    dialog->GetEventHandler()->QueueEvent(key);
    EXPECT_TRUE(RunUntil([&] { return paints > 0 && keys > 0; }, 5))
        << paints << " paints, " << keys << " keys";
    // An unchanged log proves that the paint and the key were handled during the opener's run, not
    // after it.
    EXPECT_EQ(OpenerLog(), "started\n") << "the opener ended before the dialog answered";

    // An opener still running after a while counts as a browser started.
    DialogCounter dialogs;
    EXPECT_TRUE(RunUntil([&] { return !label->IsLaunching(); }, 15));
    EXPECT_TRUE(label->IsVisited());
    EXPECT_GT(PixelsOf(label, label->VisitedColour()), 0);
    EXPECT_EQ(dialogs.shown, 0);
}

TEST_F(SlowOpenerTest, AnOpenerThatFailsBringsTheErrorBoxWhenItEnds) {
    // Ends after a second with status 4; any status but 0 would tell of a failure.
    Opener(1, 4);
    CLinkLabel* label = Make("Microsoft", wxRect(10, 10, 60, 20));
    // Press and not Click, because the waiting has to happen inside wxTEST_DIALOG below, where the
    // hook is ready to answer the box.
    Press(label);
    EXPECT_TRUE(label->IsLaunching());
    // No browser in this tree: the box says so, and its button copies the address.
    wxTEST_DIALOG(EXPECT_TRUE(RunUntil([&] { return !label->IsLaunching(); }, 15)),
                  ExpectLaunchError("Unable to open hyperlink:\n\nNo web browser is installed "
                                    "to open " +
                                        label->Target(),
                                    wxID_HELP));
    // Both lines are there, so the error came from the opener's exit and not from a limit on the
    // waiting.
    EXPECT_EQ(OpenerLog(), "started\nended\n");
    EXPECT_FALSE(label->IsVisited());
    wxString copied;
    // If the clipboard cannot be opened, `copied` stays empty and the comparison below fails.
    if (wxTheClipboard->Open()) {
        wxTextDataObject text;
        if (wxTheClipboard->GetData(text)) copied = text.GetText();
        wxTheClipboard->Close();
    }
    EXPECT_EQ(copied, label->Target());
}
#endif  // _WIN32

}  // namespace

// The tests need their own main because wx has to be running before the first of them and be shut
// down after the last.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The application object has to be set before wxEntryStart, which would otherwise look for one
    // to create.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    wxInitAllImageHandlers();
    // A failed expectation of a dialog hook must fail the test, not wait
    // for someone to answer an assertion box.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& msg) {
        // Reports the place in the source where the assertion was raised, not this handler.
        ADD_FAILURE_AT(file.utf8_str(), line) << func << ": " << cond << " " << msg;
    });
    // The result is kept so that wx can be shut down before the process returns it.
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
