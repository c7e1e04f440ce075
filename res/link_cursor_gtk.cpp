#include "res/link_cursor.h"

// No cursor resources here: the cursor is made from the same art.
wxCursor LoadLinkCursor() {
    return wxCursor(LinkCursorImage());
}
