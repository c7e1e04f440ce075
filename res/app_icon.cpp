/*
 * Builds wxWidgets icons from two XPM images that are compiled in as arrays.
 */
#include "res/app_icon.h"

#include "res/app_icon_16.xpm"
#include "res/app_icon_32.xpm"

wxIconBundle LoadAppIcons() {
    wxIconBundle icons;
    icons.AddIcon(wxIcon(app_icon_16_xpm));
    icons.AddIcon(wxIcon(app_icon_32_xpm));
    return icons;
}

wxIcon LoadAppIcon() {
    return wxIcon(app_icon_32_xpm);
}
