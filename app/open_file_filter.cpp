/*
 * Builds the Open dialog's filter strings and, off Windows, rewrites their patterns so that letter
 * case does not matter. A filter is split at "|" into titles and patterns, a pattern list at ";"
 * into single patterns, and each of those is rewritten letter by letter.
 */
#include "app/open_file_filter.h"

#include <wx/tokenzr.h>
#include <wx/wxcrt.h>

#include "streams/media_extensions.h"
#include "translation/translate.h"

wxString CaseBlindPattern(const wxString& pattern) {
    wxString out;
    for (const wxUniChar c : pattern) {
        const wxUniChar lower = wxTolower(c);
        const wxUniChar upper = wxToupper(c);
        // Digits, dots and "*" have no second case and pass unchanged: "*.mp4" becomes
        // "*.[mM][pP]4".
        if (lower == upper) {
            out += c;
        } else {
            out << '[' << lower << upper << ']';
        }
    }
    return out;
}

wxString DesktopPattern(const wxString& pattern) {
    wxString out;
    wxStringTokenizer parts(pattern, ";", wxTOKEN_RET_EMPTY_ALL);
    while (parts.HasMoreTokens()) {
        const wxString part = parts.GetNextToken();
        if (!out.empty()) out += ';';
        // On Windows "*.*" matches every name, a name without a dot too.
        out += part == "*.*" ? wxString("*") : CaseBlindPattern(part);
    }
    return out;
}

wxString OpenFileFilter(const wxString& filter) {
#ifdef __WXMSW__
    return filter;
#else
    wxString out;
    wxStringTokenizer fields(filter, "|", wxTOKEN_RET_EMPTY_ALL);
    for (int index = 0; fields.HasMoreTokens(); ++index) {
        const wxString field = fields.GetNextToken();
        if (index > 0) out += '|';
        // Fields count from 0, so odd ones are patterns: in "All|*.*" field 1 becomes "*" and the
        // title stays.
        out += index % 2 == 1 ? DesktopPattern(field) : field;
    }
    return out;
#endif  // __WXMSW__
}

wxString VideoFilesFilter() {
    wxString patterns;
    for (const std::string_view extension : fennix::kMediaExtensions) {
        if (!patterns.empty()) patterns += ';';
        // Each extension brings its own dot; the length is passed because a string_view need not
        // end in a null.
        patterns += "*" + wxString::FromAscii(extension.data(), extension.size());
    }
    return wxString::FromUTF8(
               fennix::translation::TrFormat("Video files ({1})", {patterns.utf8_string()})) +
           "|" + patterns;
}
