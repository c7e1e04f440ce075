// The program's string table, looked up by resource number.
#pragma once

#include <wx/string.h>

// The string with resource number `id`, or an empty string when there is none.
wxString LoadResString(int id);
