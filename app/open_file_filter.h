// File-name patterns of the Open dialog, matched as Windows matches them.
#pragma once

#include <wx/string.h>

// `filter` ("title|pattern|title|pattern...") with each pattern made to match
// the names it matches on Windows: GTK's file chooser compares patterns case
// by case and takes "*.*" literally, so there each letter becomes a bracket of
// its two cases ("*.AVI" -> "*.[aA][vV][iI]") and "*.*" becomes "*". The
// titles are kept as they are.
wxString OpenFileFilter(const wxString& filter);

// One pattern list ("*.AVI;*.*") as DesktopPattern makes it for GTK.
wxString DesktopPattern(const wxString& pattern);

// One pattern made case-blind, letter by letter.
wxString CaseBlindPattern(const wxString& pattern);

// "Video files (*.avi;*.mp4;...)|*.avi;*.mp4;...": every container the readers
// take, offered after the two filters the dialog has always had.
wxString VideoFilesFilter();
