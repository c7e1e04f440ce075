/*
 * Appends rows to the stream list, widening 8-bit texts to one character a byte.
 */
#include "app/stream_list_ctrl.h"

wxString FromLatin1(std::string_view text) {
    wxString out;
    out.reserve(text.size());
    // Without the unsigned char step, a byte such as 0xE9 could sign-extend instead of becoming
    // U+00E9.
    for (const char c : text)
        out += wxUniChar(static_cast<unsigned int>(static_cast<unsigned char>(c)));
    return out;
}

void CStreamListCtrl::AddRow(std::string_view type, std::string_view handler, std::string_view rate,
                             std::string_view scale, std::string_view length) {
    const long item = InsertItem(GetItemCount(), FromLatin1(type));
    SetItem(item, 1, FromLatin1(handler));
    SetItem(item, 2, FromLatin1(rate));
    SetItem(item, 3, FromLatin1(scale));
    SetItem(item, 4, FromLatin1(length));
}
