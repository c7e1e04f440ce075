// Files dropped on a window, handed to whoever loads them.
#pragma once

#include <functional>

#include <wx/dnd.h>

class CFileDropTarget : public wxFileDropTarget {
public:
    using Handler = std::function<void(const wxArrayString& files)>;

    explicit CFileDropTarget(Handler onDrop) : m_onDrop(std::move(onDrop)) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    Handler m_onDrop;

    wxDECLARE_NO_COPY_CLASS(CFileDropTarget);
};
