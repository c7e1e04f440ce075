// Cursor 140 of Fennix: a monochrome 32x32 pointing hand for the link labels.
#pragma once

#include <wx/cursor.h>
#include <wx/image.h>

// The finger tip, where the pointer points.
inline constexpr int kLinkCursorHotSpotX = 5;
inline constexpr int kLinkCursorHotSpotY = 0;

// The art, with its hot spot set as the image's cursor options.
wxImage LinkCursorImage();

wxCursor LoadLinkCursor();
