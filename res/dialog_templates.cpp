/*
 * Holds the program's two dialogs as compile-time tables and finds them by resource number. Each
 * DialogTemplate refers to its control array through a span, so the arrays sit at namespace scope
 * and live as long as the program. FindDialogTemplate hands out pointers to these constants, which
 * callers neither free nor change.
 */
#include "res/dialog_templates.h"

#include <array>

#include "app/resource.h"

namespace fennix {
namespace {

// Plain labels; without kStyleNoPrefix, an "&" in their text is not marked as literal.
constexpr std::uint32_t kStatic = kStyleLeft;

// The array's length is deduced, so entries can be added without changing a count. Several labels
// share IDC_STATIC or 0, so an id does not single them out. Rectangles are x, y, width, height:
// {211, 137, 50, 14} runs from 211 to 261 across and from 137 to 151 down.
constexpr std::array kMainControls{
    ControlTemplate{IDOK,
                    ControlKind::PushButton,
                    "&Quitter",
                    {211, 137, 50, 14},
                    kStyleDefault | kStyleTabStop},
    ControlTemplate{IDC_STREAM_LIST,
                    ControlKind::ListView,
                    "List1",
                    {7, 21, 255, 104},
                    kStyleReport | kStyleSingleSel | kStyleBorder | kStyleTabStop},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, "Fichier AVI", {0, 9, 37, 8}, kStatic},
    ControlTemplate{IDC_LOAD, ControlKind::PushButton, "CHARGER", {212, 6, 50, 14}, kStyleTabStop},
    ControlTemplate{
        IDC_PATH, ControlKind::EditBox, "", {39, 7, 168, 14}, kStyleBorder | kStyleTabStop},
    ControlTemplate{
        IDC_LINK_CONEXANT, ControlKind::StaticText, "Conexant", {133, 135, 31, 10}, kStatic},
    ControlTemplate{IDC_STATIC,
                    ControlKind::StaticText,
                    "Trouver le compresseur du Codec sur :",
                    {7, 135, 123, 8},
                    kStatic},
    ControlTemplate{
        IDC_LINK_MICROSOFT, ControlKind::StaticText, "Microsoft", {168, 135, 30, 8}, kStatic},
    ControlTemplate{0,
                    ControlKind::StaticText,
                    "Fennix : les flux de vos fichiers AVI",
                    {7, 144, 159, 10},
                    kStatic},
    ControlTemplate{0,
                    ControlKind::StaticText,
                    "NOTE : La colonne pour CO vous indique le type de compresseur. Allez sur "
                    "Conexant ou Microsoft pour connaitre votre codec",
                    {11, 159, 215, 16},
                    kStatic},
};

// The icon alone sets the last member, image; the other entries leave it 0.
constexpr std::array kAboutControls{
    ControlTemplate{IDC_STATIC, ControlKind::StaticIcon, "", {107, 7, 20, 20}, 0, IDR_MAINFRAME},
    // "1.1 fr" is the About box's own text, though the program file says 1.0.0.1.
    ControlTemplate{IDC_STATIC,
                    ControlKind::StaticText,
                    "Fennix Version 1.1 fr",
                    {81, 37, 84, 8},
                    kStyleLeft | kStyleNoPrefix},
    ControlTemplate{IDC_STATIC,
                    ControlKind::StaticText,
                    "Écrit par l'équipe Fennix, 2026",
                    {31, 62, 172, 8},
                    kStatic},
    ControlTemplate{
        IDOK, ControlKind::PushButton, "OK", {93, 85, 50, 14}, kStyleDefault | kStyleTabStop},
};

// The font matters for layout as well as looks, since dialog units scale with it. The controls
// reach 262 across and 175 down, inside the 269 by 185 client area; a control moved or widened has
// to stay within it.
constexpr DialogTemplate kMainDialog{
    IDD_FENNIX_DIALOG, "Fennix",
    "MS Sans Serif",   8,
    {0, 0, 269, 185},  kDlgCaption | kDlgSysMenu | kDlgMinimizeBox | kDlgAppWindow,
    kMainControls,
};

// Its controls reach 203 across and 99 down, within 235 by 106.
constexpr DialogTemplate kAboutBox{
    IDD_ABOUTBOX,     "A Propos de Fennix",      "MS Sans Serif", 8,
    {0, 0, 235, 106}, kDlgCaption | kDlgSysMenu, kAboutControls,
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    switch (id) {
        case IDD_FENNIX_DIALOG:
            return &kMainDialog;
        case IDD_ABOUTBOX:
            return &kAboutBox;
        default:
            return nullptr;
    }
}

}  // namespace fennix
