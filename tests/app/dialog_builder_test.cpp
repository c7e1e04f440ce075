// The builder on small templates: creation order of bound controls, tab order,
// "&" handling, default button and the font that dialog units come from.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <vector>

#include <wx/button.h>
#include <wx/stattext.h>

#include "app/dialog_builder.h"
#include "app/resource.h"
#include "app/template_dialog.h"
#include "tests/app/gui_test_support.h"

using fennix::ControlKind;
using fennix::ControlTemplate;
using fennix::DialogTemplate;

namespace {

// One control for each rule: 10 keeps its "&" through the no-prefix style, 11 loses it as a
// mnemonic, 12 is the default button and a tab stop, and 13 has neither style.
const std::array kControls{
    ControlTemplate{10,
                    ControlKind::StaticText,
                    "A & B",
                    {2, 2, 60, 8},
                    fennix::kStyleLeft | fennix::kStyleNoPrefix},
    ControlTemplate{11, ControlKind::StaticText, "&Name", {2, 12, 60, 8}, fennix::kStyleLeft},
    ControlTemplate{12,
                    ControlKind::PushButton,
                    "Go",
                    {2, 22, 40, 14},
                    fennix::kStyleDefault | fennix::kStyleTabStop},
    ControlTemplate{13, ControlKind::PushButton, "Skip", {50, 22, 40, 14}, 0},
};

// The rectangle is in dialog units and the font has 8 points; the pixel size follows from both.
const DialogTemplate kSmall{
    1, "Small", "MS Sans Serif", 8, {0, 0, 100, 40}, fennix::kDlgCaption, kControls};

// Makes a binding that creates a static text and records its id when the builder calls it. `order`
// is captured by reference, so the vector must outlive the binding.
ControlBinding BindStatic(int id, std::vector<int>& order) {
    return {id,
            [id, &order](wxWindow* parent, const ControlTemplate& c, const wxPoint& pos,
                         const wxSize& size) -> wxWindow* {
                order.push_back(id);
                return new wxStaticText(parent, c.id, wxString::FromUTF8(c.text), pos, size);
            }};
}

}  // namespace

TEST(DialogBuilder, BoundControlsComeFirstButTabOrderFollowsTheTemplate) {
    std::vector<int> created;
    // Bound in the reverse of the template's order, so that creation order and tab order can be
    // told apart.
    const std::array bindings{BindStatic(13, created), BindStatic(11, created)};
    wxDialog dialog;
    ASSERT_TRUE(BuildDialog(dialog, nullptr, kSmall, bindings));
    EXPECT_EQ(created, (std::vector<int>{13, 11}));
    std::vector<int> ids;
    for (wxWindow* child : ChildrenOf(dialog)) ids.push_back(child->GetId());
    // The children are back in template order although 13 and 11 were created before the other
    // two.
    EXPECT_EQ(ids, (std::vector<int>{10, 11, 12, 13}));
}

TEST(DialogBuilder, BindingForAMissingControlFails) {
    std::vector<int> created;
    // No control of the template has the id 99, so the binding can never be used and the build
    // must report failure.
    const std::array bindings{BindStatic(99, created)};
    wxDialog dialog;
    EXPECT_FALSE(BuildDialog(dialog, nullptr, kSmall, bindings));
}

TEST(DialogBuilder, TextsButtonsAndTabStops) {
    wxDialog dialog;
    ASSERT_TRUE(BuildDialog(dialog, nullptr, kSmall, {}));
    EXPECT_EQ(dialog.GetTitle(), "Small");
    // GetLabelText strips mnemonics, so a whole "A & B" shows that the builder kept the "&" as a
    // literal character.
    EXPECT_EQ(static_cast<wxStaticText*>(dialog.FindWindow(10))->GetLabelText(), "A & B");
    EXPECT_EQ(static_cast<wxStaticText*>(dialog.FindWindow(11))->GetLabelText(), "Name");
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(12));
    EXPECT_TRUE(dialog.FindWindow(12)->CanAcceptFocusFromKeyboard());
    EXPECT_FALSE(dialog.FindWindow(13)->CanAcceptFocusFromKeyboard());
}

TEST(DialogBuilder, DialogUnitsComeFromTheTemplateFont) {
    wxDialog dialog;
    ASSERT_TRUE(BuildDialog(dialog, nullptr, kSmall, {}));
    EXPECT_EQ(dialog.GetFont().GetPointSize(), 8);
    // By definition 4 by 8 dialog units are the average character cell of the dialog's font, which
    // makes this the yardstick for the larger font below.
    const wxSize base = dialog.ConvertDialogToPixels(wxSize(4, 8));
    EXPECT_EQ(dialog.GetClientSize(), dialog.ConvertDialogToPixels(wxSize(100, 40)));
    const wxRect go = dialog.FindWindow(12)->GetRect();
    EXPECT_EQ(go.GetPosition(), dialog.ConvertDialogToPixels(wxPoint(2, 22)));
    // The width is measured between converted edges: left at 2, right at 2 + 40 = 42.
    EXPECT_EQ(go.width, dialog.ConvertDialogToPixels(wxPoint(42, 0)).x -
                            dialog.ConvertDialogToPixels(wxPoint(2, 0)).x);
    // A larger font gives a larger dialog: the proportions follow the font.
    wxDialog big;
    // A copy that differs in the font size alone, so any growth comes from the font.
    DialogTemplate bigger = kSmall;
    bigger.pointSize = 16;
    ASSERT_TRUE(BuildDialog(big, nullptr, bigger, {}));
    EXPECT_GT(big.ConvertDialogToPixels(wxSize(4, 8)).x, base.x);
    EXPECT_GT(big.GetClientSize().x, dialog.GetClientSize().x);
}

namespace {

// A dialog made from a real template with the given bindings.
class BuiltDialog : public CTemplateDialog {
public:
    // The result of the creation is not looked at here; the test asks IsBuilt() afterwards.
    BuiltDialog(int templateId, std::span<const ControlBinding> bindings) {
        CreateFromTemplate(nullptr, templateId, bindings);
    }
};

}  // namespace

TEST(TemplateDialog, CountsAsBuiltOnlyWithEveryControl) {
    std::vector<int> created;
    const std::array missing{BindStatic(99, created)};
    const std::array present{BindStatic(IDC_LOAD, created)};
    // The spans only view `missing` and `present`, which therefore have to stay alive through the
    // loop. In the last case the template is found but asks for a control it does not have.
    const struct {
        const char* name;
        int templateId;
        std::span<const ControlBinding> bindings;
        bool built;
    } cases[] = {
        {"whole template", IDD_FENNIX_DIALOG, present, true},
        {"no such template", 4242, {}, false},
        // The window exists, but one of its controls could not be made.
        {"a control fails", IDD_FENNIX_DIALOG, missing, false},
    };
    for (const auto& c : cases) {
        BuiltDialog dialog(c.templateId, c.bindings);
        EXPECT_EQ(dialog.IsBuilt(), c.built) << c.name;
    }
}
