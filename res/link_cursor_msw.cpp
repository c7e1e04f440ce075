#include "res/link_cursor.h"

wxCursor LoadLinkCursor() {
    // The same art as res/link_cursor.cur, compiled in as resource 140.
    const wxCursor fromResource(wxS("#140"), wxBITMAP_TYPE_CUR_RESOURCE);
    if (fromResource.IsOk()) return fromResource;
    return wxCursor(LinkCursorImage());
}
