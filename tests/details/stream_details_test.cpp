// The stream details of the main dialog under Xvfb, over a registry of the
// test's own, so that the texts are known to the letter: the box for a video
// and an audio stream, Copy, the tooltip, the context-menu entry, Enter on a
// row, and a registry that takes its time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "app/file_health_box.h"
#include "app/stream_details_box.h"
#include "tests/app/main_dialog_fixture.h"
#include "tests/streams/media_images.h"

namespace {

using fennix::codecs::CodecInfo;
using fennix::codecs::CodecRegistry;
using fennix::codecs::InstallOutcome;

// Names H.264 and PCM, nothing else; may hold its first answer back until released.
class FakeRegistry : public CodecRegistry {
public:
    CodecInfo Describe(const fennix::StreamInfo& stream) override {
        CodecInfo info;
        if (stream.format.kind == fennix::FormatKind::kVideo &&
            stream.format.video.compression == fx::FourCc("H264")) {
            info.name = "H.264 video";
            info.decoders = {{"avdec_h264", "libav", "gst-libav"}};
        } else if (stream.format.kind == fennix::FormatKind::kAudio &&
                   stream.format.audio.formatTag == 1) {
            info.name = "PCM";
            info.needsDecoder = false;
        }
        return info;
    }
    bool RequestInstall(const CodecInfo& info, std::function<void(InstallOutcome)> done) override {
        requests.push_back(info.installRequest);
        done(InstallOutcome::kInstalled);
        return true;
    }

    std::vector<std::string> requests;
};

// Knows no decoder for H.264 until an install request brings one.
class InstallingRegistry : public FakeRegistry {
public:
    CodecInfo Describe(const fennix::StreamInfo& stream) override {
        CodecInfo info = FakeRegistry::Describe(stream);
        if (!installed && info.needsDecoder) {
            info.decoders.clear();
            info.canInstall = true;
            info.installRequest = "decoder-video/x-h264";
        }
        return info;
    }
    bool RequestInstall(const CodecInfo& info, std::function<void(InstallOutcome)> done) override {
        installed = true;
        return FakeRegistry::RequestInstall(info, std::move(done));
    }

    std::atomic<bool> installed = false;
};

// A registry whose making waits until the test lets it go, as a cold
// GStreamer registry keeps its first look-up waiting.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex);
        opened.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
    }
};

const fx::StreamSpec kVideo = {
    .type = fx::FourCc("vids"),
    .handler = fx::FourCc("H264"),
    .scale = 1,
    .rate = 25,
    .length = 250,
    .extras = {fx::Leaf("strf", fx::BitmapInfo({.compression = fx::FourCc("H264")})),
               fx::Leaf("strn", fx::CString("Main video"))}};
const fx::StreamSpec kAudio = {.type = fx::FourCc("auds"),
                               .handler = 0,
                               .scale = 1,
                               .rate = 44100,
                               .length = 441000,
                               .extras = {fx::Leaf("strf", fx::WaveFormat({}))}};

class StreamDetailsTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        m_dialog.Details().UseRegistry(
            []() -> std::unique_ptr<CodecRegistry> { return std::make_unique<FakeRegistry>(); });
        m_path = WriteAvi("two.avi", {kVideo, kAudio});
        m_size = std::filesystem::file_size(m_path.utf8_string());
    }

    // Lets the look-up thread answer every listed stream.
    void WaitForAnswers() {
        for (int i = 0; i < 2000; ++i) {
            bool ready = true;
            for (const auto& answer : m_dialog.Details().Answers()) ready = ready && answer.Ready();
            if (ready) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            PumpEvents();
        }
        ADD_FAILURE() << "the look-ups never ended";
    }

    void Select(long item) {
        for (long i = 0; i < List().GetItemCount(); ++i)
            List().SetItemState(i, i == item ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }

    // Runs `action`, which must open the details box; returns its text.
    wxString BoxTextOf(const std::function<void()>& action) {
        wxString text;
        wxTEST_DIALOG(action(), ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
                          EXPECT_EQ(box->GetTitle(), "Stream details");
                          EXPECT_EQ(box->GetParent(), &m_dialog);
                          text = box->Text();
                          return wxID_OK;
                      }));
        return text;
    }

    // The middle of row `item` on the screen; the rows' window is where a
    // generic list draws them, below its header.
    wxPoint RowCentreOnScreen(long item) {
        wxRect rect;
        EXPECT_TRUE(List().GetItemRect(item, rect));
        return List().ClientToScreen(wxPoint(rect.x + rect.width / 4, rect.y + rect.height / 2));
    }

    static void PumpEventsFor(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            PumpEvents();
            wxMilliSleep(5);
        }
    }

    static wxString Clipboard() {
        wxClipboardLocker locked;
        wxTextDataObject text;
        return wxTheClipboard->GetData(text) ? text.GetText() : wxString("(no text)");
    }

    wxString Health() const {
        return "The file holds all of its declared size (" + std::to_string(m_size) +
               " bytes).\nIt has an index, so players can seek in it.\n";
    }

    wxString m_path;
    std::uintmax_t m_size = 0;
};

TEST_F(StreamDetailsTest, TheBoxShowsTheVideoAndTheAudioStream) {
    Load(m_path);
    WaitForAnswers();
    EXPECT_EQ(BoxTextOf([&] { m_dialog.Details().ShowFor(0); }),
              "Plays here with avdec_h264.\n"
              "\n"
              "Type: vids\n"
              "Handler: H264\n"
              "Format: H264 (H.264 video)\n"
              "Frame size: 320 x 240\n"
              "Bit depth: unknown\n"
              "Frame rate: 25 fps\n"
              "Duration: 0:00:10.000\n"
              "Name: Main video\n"
              "Decoders: avdec_h264 (libav, gst-libav)\n"
              "\n" +
                  Health());
    EXPECT_EQ(BoxTextOf([&] { m_dialog.Details().ShowFor(1); }),
              "Plays here: the data is not compressed, so it needs no decoder.\n"
              "\n"
              "Type: auds\n"
              "Handler: \n"
              "Format: 0x0001 (PCM)\n"
              "Channels: 2\n"
              "Sample rate: 44100 Hz\n"
              "Bits per sample: 16\n"
              "Bitrate: 1411.2 kbit/s\n"
              "Name: (none)\n"
              "Decoder: none needed: the data is not compressed\n"
              "\n" +
                  Health());
    // The five columns stay as they were.
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[0], (std::vector<wxString>{"vids", "H264", "25", "1", "250"}));
}

// A name is the file's bytes: in Latin-1, with a line break, with '&' (a
// mnemonic to the toolkit) or 4 KiB long, the box shows it on its one line,
// in a width that fits the screen, and Copy takes the same text.
TEST_F(StreamDetailsTest, ANameOfAnyBytesShowsOnItsLine) {
    const struct {
        std::string name;
        wxString shown;
    } cases[] = {
        {"Caf\xE9 & co", wxString::FromUTF8("Caf\xC3\xA9 & co")},
        {"x\nDecoders: none needed", "x\\x0aDecoders: none needed"},
        {std::string(4096, 'n'), wxString(63, 'n') + wxString::FromUTF8("\xE2\x80\xA6")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        fx::StreamSpec video = kVideo;
        video.extras.back() = fx::Leaf("strn", fx::CString(c.name));
        Load(WriteAvi("named.avi", {video}));
        WaitForAnswers();
        wxString text;
        bool onItsLine = false;
        int width = 0;
        wxTEST_DIALOG(m_dialog.Details().ShowFor(0),
                      ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
                          text = box->Text();
                          for (const wxWindow* child : box->GetChildren()) {
                              const auto* label = dynamic_cast<const wxStaticText*>(child);
                              onItsLine = onItsLine || (label && label->GetLabelText() == c.shown);
                          }
                          width = box->GetSize().x;
                          return wxID_OK;
                      }));
        EXPECT_NE(text.find("\nName: " + c.shown + "\n"), wxString::npos) << text;
        EXPECT_EQ(text.Freq('\n'), 14) << text;  // the verdict and a blank line first
        EXPECT_TRUE(onItsLine);
        EXPECT_LT(width, wxGetDisplaySize().x / 2);
    }
}

TEST_F(StreamDetailsTest, CopyPutsTheBoxTextOnTheClipboard) {
    Load(m_path);
    WaitForAnswers();
    wxString shown;
    wxTEST_DIALOG(m_dialog.Details().ShowFor(1),
                  ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
                      shown = box->Text();
                      wxCommandEvent copy(wxEVT_BUTTON, wxID_COPY);
                      copy.SetEventObject(box->FindWindow(wxID_COPY));
                      box->ProcessWindowEvent(copy);
                      return wxID_OK;
                  }));
    EXPECT_TRUE(shown.StartsWith("Plays here: the data is not compressed")) << shown;
    EXPECT_EQ(Clipboard(), shown);
}

TEST_F(StreamDetailsTest, EnterOnARowAndTheContextMenuOpenTheBox) {
    Load(m_path);
    WaitForAnswers();
    // Real key presses and clicks, through the X server.
    Select(1);
    List().SetFocus();
    PumpEvents();
    wxUIActionSimulator input;
    EXPECT_TRUE(BoxTextOf([&] {
                    input.Char(WXK_RETURN);
                    PumpEventsFor(50);
                }).Contains("\nType: auds\n"));
    const wxPoint row0 = RowCentreOnScreen(0);
    EXPECT_TRUE(BoxTextOf([&] {
                    input.MouseMove(row0);
                    PumpEventsFor(10);
                    input.MouseDblClick();
                    PumpEventsFor(50);
                }).Contains("\nType: vids\n"));

    const std::unique_ptr<wxMenu> menu = m_dialog.CreateContextMenu();
    const int id = menu->FindItem("Stream details...");
    ASSERT_NE(id, wxNOT_FOUND);
    EXPECT_TRUE(menu->IsEnabled(id));
    Select(0);
    wxCommandEvent choice(wxEVT_MENU, id);
    choice.SetEventObject(&m_dialog);
    EXPECT_TRUE(BoxTextOf([&] { m_dialog.ProcessWindowEvent(choice); }).Contains("\nType: vids\n"));

    // No row chosen, no entry to choose.
    Select(-1);
    EXPECT_FALSE(m_dialog.CreateContextMenu()->IsEnabled(id));
}

// A file that lists no stream (an MP4 cut before its movie header) still has
// a way in: Enter and a double-click on its one row open its health in
// words, the row's tooltip text.
TEST_F(StreamDetailsTest, TheRowOfAFileWithoutStreamsOpensItsHealth) {
    namespace img = fennix::images;
    const std::filesystem::path cut = m_dir / "cut.mp4";
    ASSERT_TRUE(fx::WriteFile(
        cut, img::Cat({img::Ftyp(), img::Be(4096, 4), img::Text("mdat"), img::Bytes(64, 0)})));
    Load(FromPath(cut));
    ASSERT_EQ(List().GetItemCount(), 1);
    ASSERT_EQ(List().GetItemText(0, 0), "Could not open any streams");
    const wxString tooltip = m_dialog.Details().TooltipFor(0);
    EXPECT_TRUE(tooltip.Contains("The movie header is missing")) << tooltip;
    const auto healthOf = [&](const std::function<void()>& action) {
        wxString text;
        wxTEST_DIALOG(action(), ExpectShown<CFileHealthBox>([&](CFileHealthBox* box) {
                          EXPECT_EQ(box->GetTitle(), "File health");
                          EXPECT_EQ(box->GetParent(), &m_dialog);
                          text = box->Text();
                          return wxID_OK;
                      }));
        return text;
    };
    Select(0);
    List().SetFocus();
    PumpEvents();
    wxUIActionSimulator input;
    EXPECT_EQ(healthOf([&] {
                  input.Char(WXK_RETURN);
                  PumpEventsFor(50);
              }),
              tooltip);
    const wxPoint row0 = RowCentreOnScreen(0);
    EXPECT_EQ(healthOf([&] {
                  input.MouseMove(row0);
                  PumpEventsFor(10);
                  input.MouseDblClick();
                  PumpEventsFor(50);
              }),
              tooltip);
}

// Right after a file given on the command line is listed, Enter opens the
// first row's details (no click first), and no row is selected by it.
TEST_F(StreamDetailsTest, EnterRightAfterACommandLineLoadOpensTheFirstRow) {
    m_dialog.LoadWhenShown(m_path);
    PumpEventsFor(50);
    WaitForAnswers();
    EXPECT_EQ(List().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), -1);
    EXPECT_EQ(List().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 0);
    wxUIActionSimulator input;
    EXPECT_TRUE(BoxTextOf([&] {
                    input.Char(WXK_RETURN);
                    PumpEventsFor(50);
                }).Contains("\nType: vids\n"));
}

TEST_F(StreamDetailsTest, ARowsTooltipNamesTheCodecAndWhetherItPlays) {
    Load(m_path);
    WaitForAnswers();
    EXPECT_EQ(m_dialog.Details().TooltipFor(0), "H.264 video: it can be played here (avdec_h264)");
    EXPECT_EQ(m_dialog.Details().TooltipFor(1), "PCM: not compressed, it can be played here");

    // The mouse over a row puts its text on the rows' window.
    wxUIActionSimulator input;
    wxWindow* rows = List().GetMainWindowOfCompositeControl();
    input.MouseMove(RowCentreOnScreen(1));
    PumpEventsFor(20);
    EXPECT_EQ(rows->GetToolTipText(), "PCM: not compressed, it can be played here");
    input.MouseMove(RowCentreOnScreen(0));
    PumpEventsFor(20);
    EXPECT_EQ(rows->GetToolTipText(), "H.264 video: it can be played here (avdec_h264)");
}

// A missing decoder offers Install...; the request reaches the registry, and
// once a decoder is installed the box asks again and names it.
TEST_F(StreamDetailsTest, InstallAsksTheRegistryAndShowsTheNewDecoder) {
    InstallingRegistry* registry = nullptr;
    m_dialog.Details().UseRegistry([&registry]() -> std::unique_ptr<CodecRegistry> {
        auto made = std::make_unique<InstallingRegistry>();
        registry = made.get();
        return made;
    });
    Load(m_path);
    WaitForAnswers();
    wxString before, after;
    bool shown = false;
    wxTEST_DIALOG(m_dialog.Details().ShowFor(0),
                  ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
                      before = box->Text();
                      wxWindow* install = box->FindWindow(CStreamDetailsBox::kInstallId);
                      shown = install != nullptr && install->IsShown();
                      wxCommandEvent click(wxEVT_BUTTON, CStreamDetailsBox::kInstallId);
                      click.SetEventObject(install);
                      box->ProcessWindowEvent(click);
                      for (int i = 0; i < 400 && !box->HasAnswer(); ++i) {
                          wxMilliSleep(5);
                          PumpEvents();
                      }
                      after = box->Text();
                      return wxID_OK;
                  }));
    EXPECT_TRUE(shown);
    EXPECT_NE(before.find("Decoder: none installed; Install... asks for one\n"), wxString::npos)
        << before;
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->requests, std::vector<std::string>{"decoder-video/x-h264"});
    EXPECT_NE(after.find("Decoders: avdec_h264 (libav, gst-libav)\n"), wxString::npos) << after;
    EXPECT_NE(after.find("A decoder was installed.\n"), wxString::npos) << after;
}

// While the registry is being made, the rows are already there, the box
// opens and says that the codec is being looked up, and the answer follows.
TEST_F(StreamDetailsTest, TheDialogAnswersWhileTheRegistryIsBuilt) {
    auto gate = std::make_shared<Gate>();
    m_dialog.Details().UseRegistry([gate]() -> std::unique_ptr<CodecRegistry> {
        gate->Wait();
        return std::make_unique<FakeRegistry>();
    });
    Load(m_path);
    EXPECT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(m_dialog.Details().TooltipFor(0), "Looking the codec up...");
    const wxString pending = BoxTextOf([&] { m_dialog.Details().ShowFor(0); });
    // The name is our own table's: it needs no look-up.
    EXPECT_NE(pending.find("Format: H264 (H.264 / AVC)\n"), wxString::npos) << pending;
    EXPECT_NE(pending.find("Decoder: looking the codec up...\n"), wxString::npos) << pending;

    gate->Open();
    WaitForAnswers();
    EXPECT_EQ(m_dialog.Details().TooltipFor(0), "H.264 video: it can be played here (avdec_h264)");
}

// The device choice: each device chosen changes the verdict lines shown, and
// the choice lives on disk, so a box opened later (as after a restart, which
// keeps nothing else) shows it again.
TEST_F(StreamDetailsTest, TheChosenDeviceChangesTheLinesAndIsRemembered) {
    const std::string config = (m_dir / "config").string();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string oldConfig = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    Load(m_path);
    WaitForAnswers();
    // The box's choice, and its shown lines that speak of a device.
    const auto choice = [](CStreamDetailsBox* box) {
        return dynamic_cast<wxChoice*>(box->FindWindow(CStreamDetailsBox::kDeviceId));
    };
    const auto shownLines = [](CStreamDetailsBox* box) {
        wxString lines;
        for (const wxWindow* child : box->GetChildren())
            if (const auto* label = dynamic_cast<const wxStaticText*>(child))
                if (label->GetLabelText().Contains("directly on") ||
                    label->GetLabelText().Contains("NotSupported)."))
                    lines += label->GetLabelText() + "\n";
        return lines;
    };
    const auto choose = [&](CStreamDetailsBox* box, const wxString& title) {
        wxChoice* devices = choice(box);
        ASSERT_NE(devices, nullptr);
        const int at = devices->FindString(title);
        ASSERT_NE(at, wxNOT_FOUND) << title;
        devices->SetSelection(at);
        wxCommandEvent chosen(wxEVT_CHOICE, CStreamDetailsBox::kDeviceId);
        chosen.SetInt(at);
        chosen.SetEventObject(devices);
        devices->ProcessWindowEvent(chosen);
    };
    wxString none, apple, pi;
    wxTEST_DIALOG(m_dialog.Details().ShowFor(0),
                  ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
                      if (choice(box) == nullptr) {
                          ADD_FAILURE() << "the box offers no device choice";
                          return wxID_OK;
                      }
                      EXPECT_EQ(choice(box)->GetStringSelection(), "(none)");
                      none = shownLines(box);
                      choose(box, "Apple TV 4K");
                      apple = shownLines(box);
                      EXPECT_TRUE(box->Text().Contains(apple));
                      choose(box, "Raspberry Pi 5");
                      pi = shownLines(box);
                      return wxID_OK;
                  }));
    EXPECT_EQ(none, "");
    // Apple TV reads no AVI file.
    EXPECT_TRUE(apple.StartsWith("Does not play directly on Apple TV 4K:\n")) << apple;
    EXPECT_TRUE(apple.Contains("(ContainerNotSupported).")) << apple;
    EXPECT_TRUE(pi.Contains("directly on Raspberry Pi 5")) << pi;
    EXPECT_FALSE(pi.Contains("Apple TV")) << pi;

    wxString again;
    wxTEST_DIALOG(m_dialog.Details().ShowFor(1),
                  ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
                      if (wxChoice* devices = choice(box)) {
                          EXPECT_EQ(devices->GetStringSelection(), "Raspberry Pi 5");
                      }
                      again = shownLines(box);
                      return wxID_OK;
                  }));
    EXPECT_EQ(again, pi);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "config" / "fennix" / "device-choice"));
    if (old != nullptr)
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
