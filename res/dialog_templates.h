// Dialog templates 100 and 102 as data: the dialog's frame and its controls
// in template order (which is also the tab order), measured in dialog units.
#pragma once

#include <cstdint>
#include <span>

namespace fennix {

enum class ControlKind { PushButton, ListView, StaticText, EditBox, StaticIcon };

// The template's control styles that the dialog builder or its tests read;
// the others (group starts, auto-scroll, popup, modal frame...) have no wx
// counterpart and are left out.
enum ControlStyle : std::uint32_t {
    kStyleTabStop = 1u << 0,
    kStyleDefault = 1u << 1,  // default push button
    kStyleLeft = 1u << 2,
    kStyleNoPrefix = 1u << 3,  // "&" is shown as it is
    kStyleBorder = 1u << 4,
    kStyleReport = 1u << 5,
    kStyleSingleSel = 1u << 6,
};

// Dialog frame styles.
enum DialogStyle : std::uint32_t {
    kDlgCaption = 1u << 0,
    kDlgSysMenu = 1u << 1,
    kDlgMinimizeBox = 1u << 2,
    kDlgAppWindow = 1u << 3,  // its own task-bar button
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
