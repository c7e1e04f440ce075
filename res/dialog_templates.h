// Dialog templates 100 and 102 as data: the dialog's frame and its controls
// in template order (which is also the tab order), measured in dialog units.
#pragma once

#include <cstdint>
#include <span>

namespace fennix {

enum class ControlKind { PushButton, ListView, StaticText, EditBox, StaticIcon };

// Control styles, one bit per word of the template's style column.
enum ControlStyle : std::uint32_t {
    kStyleTabStop = 1u << 0,
    kStyleGroup = 1u << 1,
    kStyleDefault = 1u << 2,  // default push button
    kStyleLeft = 1u << 3,
    kStyleNoPrefix = 1u << 4,  // "&" is shown as it is
    kStyleBorder = 1u << 5,
    kStyleAutoHScroll = 1u << 6,
    kStyleReport = 1u << 7,
    kStyleSingleSel = 1u << 8,
    kStyleShowSelAlways = 1u << 9,
};

// Dialog frame styles.
enum DialogStyle : std::uint32_t {
    kDlgPopup = 1u << 0,
    kDlgVisible = 1u << 1,
    kDlgCaption = 1u << 2,
    kDlgSysMenu = 1u << 3,
    kDlgMinimizeBox = 1u << 4,
    kDlgModalFrame = 1u << 5,
    kDlgAppWindow = 1u << 6,  // its own task-bar button
};

struct DialogUnitRect {
    int x, y, cx, cy;
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;  // UTF-8; for a static icon, empty
    DialogUnitRect rect;
    std::uint32_t styles;
    int image = 0;  // resource number of a static icon's image
};

struct DialogTemplate {
    int id;
    const char* caption;
    const char* fontName;
    int pointSize;
    DialogUnitRect rect;  // client area
    std::uint32_t styles;
    std::span<const ControlTemplate> controls;
};

// Template `id`, or nullptr when there is none.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace fennix
