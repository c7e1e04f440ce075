// The list that shows the stream table, one row per stream.
#pragma once

#include <string_view>

#include <wx/listctrl.h>

class CStreamListCtrl : public wxListCtrl {
public:
    CStreamListCtrl() = default;

    // Appends one row. The texts are 8-bit (code texts hold a code's raw
    // bytes) and are shown as Latin-1 characters.
    void AddRow(std::string_view type, std::string_view handler, std::string_view rate,
                std::string_view scale, std::string_view length);

    wxDECLARE_NO_COPY_CLASS(CStreamListCtrl);
};

// An 8-bit text as Latin-1 characters, byte for byte.
wxString FromLatin1(std::string_view text);
