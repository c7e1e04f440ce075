// The Stream details box of an MP4 track under Xvfb, answered by the real
// GStreamer registry over a plugin set of the test's own (libav alone, so
// that no parser another machine may have changes the words): the demuxer
// hands H.264 on in its decoder's form, so it plays with no parser.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/stream_details_box.h"
#include "codecs/gst/gst_codec_registry.h"
#include "tests/app/main_dialog_fixture.h"
#include "tests/streams/media_images.h"

namespace {

namespace img = fennix::images;

class TrackDetailsTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        const std::filesystem::path plugins = m_dir / "plugins";
        std::filesystem::create_directories(plugins);
        const std::filesystem::path libav =
            std::filesystem::path(GST_PLUGINS_DIR) / "libgstlibav.so";
        if (!std::filesystem::exists(libav)) GTEST_SKIP() << libav << " is not installed";
        std::filesystem::create_symlink(libav, plugins / "libgstlibav.so");
        // GStreamer starts at the first look-up, on these plugins alone.
        for (const char* name : {"GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH"})
            setenv(name, plugins.c_str(), 1);
        for (const char* name : {"GST_REGISTRY_1_0", "GST_REGISTRY"})
            setenv(name, (m_dir / "registry.bin").c_str(), 1);
        unsetenv("GST_PLUGIN_PATH");
        unsetenv("GST_PLUGIN_PATH_1_0");
        setenv("XDG_CACHE_HOME", (m_dir / "cache").c_str(), 1);
        m_dialog.Details().UseRegistry([] { return fennix::codecs::CreateGstCodecRegistry(); });
    }

    void WaitForAnswers() {
        for (int i = 0; i < 6000; ++i) {
            bool ready = true;
            for (const auto& answer : m_dialog.Details().Answers()) ready = ready && answer.Ready();
            if (ready) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            PumpEvents();
        }
        ADD_FAILURE() << "the look-ups never ended";
    }
};

TEST_F(TrackDetailsTest, AnH264Mp4PlaysWithItsDecoderAndNoParser) {
    const std::filesystem::path path = m_dir / "h264.mp4";
    ASSERT_TRUE(fx::WriteFile(path, img::Cat({img::Ftyp(), img::Moov({img::Mp4Track{}}),
                                              img::Box("mdat", img::Bytes(16, 0))})));
    Load(FromPath(path));
    ASSERT_EQ(List().GetItemCount(), 1);
    WaitForAnswers();
    wxString text;
    wxTEST_DIALOG(m_dialog.Details().ShowFor(0),
                  ExpectShown<CStreamDetailsBox>([&](CStreamDetailsBox* box) {
                      text = box->Text();
                      return wxID_OK;
                  }));
    EXPECT_TRUE(text.StartsWith("Plays here with avdec_h264.\n")) << text;
    EXPECT_TRUE(text.Contains("\nBit depth: unknown\n")) << text;
}

}  // namespace
