#include "app/open_file_filter.h"

#include <wx/tokenzr.h>
#include <wx/wxcrt.h>

wxString CaseBlindPattern(const wxString& pattern) {
    wxString out;
    for (const wxUniChar c : pattern) {
        const wxUniChar lower = wxTolower(c);
        const wxUniChar upper = wxToupper(c);
        if (lower == upper) {
            out += c;
        } else {
            out << '[' << lower << upper << ']';
        }
    }
    return out;
}

wxString OpenFileFilter(const wxString& filter) {
#ifdef __WXMSW__
    return filter;
#else
    wxString out;
    wxStringTokenizer fields(filter, "|", wxTOKEN_RET_EMPTY_ALL);
    for (bool isPattern = false; fields.HasMoreTokens(); isPattern = !isPattern) {
        const wxString field = fields.GetNextToken();
        if (!out.empty()) out += '|';
        out += isPattern ? CaseBlindPattern(field) : field;
    }
    return out;
#endif  // __WXMSW__
}
