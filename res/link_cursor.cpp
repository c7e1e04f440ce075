#include "res/link_cursor.h"

#include "res/link_cursor.xpm"

wxImage LinkCursorImage() {
    wxImage image(link_cursor_xpm);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, kLinkCursorHotSpotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, kLinkCursorHotSpotY);
    return image;
}

wxCursor LoadLinkCursor() {
#ifdef __WXMSW__
    // The same art as res/link_cursor.cur, compiled in as resource 140.
    const wxCursor fromResource(wxS("#140"), wxBITMAP_TYPE_CUR_RESOURCE);
    if (fromResource.IsOk()) return fromResource;
#endif  // __WXMSW__
    return wxCursor(LinkCursorImage());
}
