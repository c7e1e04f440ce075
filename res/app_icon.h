// Icon 128 of Fennix: a film strip under a magnifying glass.
#pragma once

#include <wx/icon.h>
#include <wx/iconbndl.h>

// The 16x16 and 32x32 images, for a window's small and large icon.
wxIconBundle LoadAppIcons();

// The 32x32 image alone, the platform's standard icon size.
wxIcon LoadAppIcon();
