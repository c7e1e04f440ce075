// File-name patterns of the Open dialog, matched without regard to case.
#pragma once

#include <wx/string.h>

// `filter` ("title|pattern|title|pattern...") with each pattern made to match
// names whatever their case, as the patterns do on Windows: GTK's file chooser
// compares them case by case, so there each letter becomes a bracket of its two
// cases ("*.AVI" -> "*.[aA][vV][iI]"). The titles are kept as they are.
wxString OpenFileFilter(const wxString& filter);

// One pattern made case-blind, letter by letter.
wxString CaseBlindPattern(const wxString& pattern);
