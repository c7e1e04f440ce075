/*
 * Turns the compiled-in XPM art into an image that knows its hot spot.
 */
#include "res/link_cursor.h"

#include "res/link_cursor.xpm"

wxImage LinkCursorImage() {
    wxImage image(link_cursor_xpm);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, kLinkCursorHotSpotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, kLinkCursorHotSpotY);
    return image;
}
