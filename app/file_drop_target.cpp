/*
 * Hands on only non-empty drops, so a handler may take the first file.
 */
#include "app/file_drop_target.h"

bool CFileDropTarget::OnDropFiles(wxCoord WXUNUSED(x), wxCoord WXUNUSED(y),
                                  const wxArrayString& files) {
    if (files.empty()) return false;
    m_onDrop(files);
    return true;
}
