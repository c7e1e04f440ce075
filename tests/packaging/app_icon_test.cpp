// The compiled-in icon art decodes into the images the dialogs ask for.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/image.h>

#include "res/app_icon.h"

namespace {

// Goes through a bitmap because the pixel checks need a wxImage, which ConvertToImage builds with
// its transparency.
wxImage ToImage(const wxIcon& icon) {
    wxBitmap bitmap;
    bitmap.CopyFromIcon(icon);
    return bitmap.ConvertToImage();
}

struct ImageCase {
    int size;
    wxPoint clear;  // a pixel outside the drawing
    wxPoint lens;   // a pixel in the middle of the magnifier's glass, light green
};

const ImageCase kImages[] = {
    {16, {0, 0}, {8, 7}},
    {32, {0, 0}, {16, 14}},
};

// The ASSERT lines return from this helper alone, so a bad icon skips its own pixel reads while
// the caller's loop goes on to the next size.
void ExpectArt(const wxIcon& icon, const ImageCase& c) {
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), c.size);
    EXPECT_EQ(icon.GetHeight(), c.size);
    wxImage image = ToImage(icon);
    ASSERT_TRUE(image.IsOk());
    EXPECT_TRUE(image.IsTransparent(c.clear.x, c.clear.y));
    EXPECT_FALSE(image.IsTransparent(c.lens.x, c.lens.y));
    EXPECT_EQ(image.GetRed(c.lens.x, c.lens.y), 0);
    EXPECT_EQ(image.GetGreen(c.lens.x, c.lens.y), 255);
    EXPECT_EQ(image.GetBlue(c.lens.x, c.lens.y), 0);
}

TEST(AppIcon, BundleHoldsEachSizeExactly) {
    const wxIconBundle icons = LoadAppIcons();
    EXPECT_EQ(icons.GetIconCount(), 2u);
    for (const ImageCase& c : kImages) {
        SCOPED_TRACE(c.size);
        // FALLBACK_NONE makes a missing size come back as an invalid icon, which fails IsOk,
        // instead of a neighbouring size being offered.
        ExpectArt(icons.GetIcon(wxSize(c.size, c.size), wxIconBundle::FALLBACK_NONE), c);
    }
}

TEST(AppIcon, SingleIconIsTheStandardSize) {
    // Entry 1 is the 32-pixel case.
    ExpectArt(LoadAppIcon(), kImages[1]);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The instance must be set before wxEntryStart, which otherwise looks for an application class
    // to create.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "app_icon_test: cannot start wx (no display?)\n");
        return 1;
    }
    wxInitAllImageHandlers();
    // The result is kept so that wx is shut down before the process returns it.
    const int status = RUN_ALL_TESTS();
    wxEntryCleanup();
    return status;
}
