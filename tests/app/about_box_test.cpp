// The About box: controls, tab stop, placement and the keys that close it.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/about_box.h"
#include "app/main_dialog.h"
#include "tests/app/gui_test_support.h"

// Pins down the box's children in creation order, which is also the order Tab follows: icon,
// version text, a second text and the button.
TEST(AboutBox, ControlsInTemplateOrder) {
    CMainDialog owner;
    CAboutBox about(&owner);
    EXPECT_EQ(about.GetTitle(), "A Propos de Fennix");
    const std::vector<wxWindow*> children = ChildrenOf(about);
    // An assertion, because the lines below index children 0 to 3 and must not run on a shorter
    // list.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_TRUE(children[0]->IsKindOf(wxCLASSINFO(wxStaticBitmap)));
    EXPECT_EQ(static_cast<wxStaticBitmap*>(children[0])->GetBitmap().GetWidth(), 32);
    EXPECT_TRUE(children[1]->IsKindOf(wxCLASSINFO(wxStaticText)));
    EXPECT_EQ(static_cast<wxStaticText*>(children[1])->GetLabelText(), "Fennix Version 1.1 fr");
    EXPECT_TRUE(children[2]->IsKindOf(wxCLASSINFO(wxStaticText)));
    EXPECT_FALSE(static_cast<wxStaticText*>(children[2])->GetLabelText().empty());
    EXPECT_TRUE(children[3]->IsKindOf(wxCLASSINFO(wxButton)));
    EXPECT_EQ(children[3]->GetId(), wxID_OK);
    EXPECT_EQ(children[3]->GetLabel(), "OK");
    EXPECT_EQ(about.GetDefaultItem(), children[3]);
    // Only index 3, the OK button, may be reachable by keyboard; for the bitmap and both texts the
    // combined condition has to be false.
    for (std::size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i]->IsFocusable() && children[i]->CanAcceptFocusFromKeyboard(), i == 3)
            << "control " << i;
}

TEST(AboutBox, CentredOnItsOwner) {
    CMainDialog owner;
    owner.Move(40, 60);
    owner.Show();
    // The queued move and show are handled first, so the owner's rectangle read below is the one
    // it really has on screen.
    PumpEvents();
    CAboutBox about(&owner);
    const wxPoint ownerCentre = owner.GetScreenRect().GetPosition() + owner.GetSize() / 2;
    const wxPoint aboutCentre = about.GetScreenRect().GetPosition() + about.GetSize() / 2;
    // Halving odd sizes drops half a pixel on either side, hence the tolerance of 2.
    EXPECT_NEAR(aboutCentre.x, ownerCentre.x, 2);
    EXPECT_NEAR(aboutCentre.y, ownerCentre.y, 2);
}

TEST(AboutBox, OkAndEscapeCloseIt) {
    struct Case {
        const char* name;
        int expectedCode;
        std::function<void(CAboutBox&)> act;
    };
    const std::array<Case, 3> cases{{
        {"OK", wxID_OK, [](CAboutBox& about) { ClickButton(about, wxID_OK); }},
        {"Escape", wxID_CANCEL, [](CAboutBox& about) { PressKey(about, WXK_ESCAPE); }},
        {"close box", wxID_CANCEL, [](CAboutBox& about) { about.Close(); }},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAboutBox about;
        // RunModalWhile gives -2 for a box that stayed open, which matches neither expected code,
        // so an ignored key fails the case instead of hanging.
        EXPECT_EQ(RunModalWhile(about, [&] { c.act(about); }), c.expectedCode);
        EXPECT_FALSE(about.IsShown());
    }
}
