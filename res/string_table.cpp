/*
 * Maps resource numbers to UTF-8 literals through a switch, converting at lookup.
 */
#include "res/string_table.h"

#include "app/resource.h"

wxString LoadResString(int id) {
    switch (id) {
        case IDS_ABOUTBOX:
            return wxString::FromUTF8("&About Fennix...");
        default:
            return wxString();
    }
}
