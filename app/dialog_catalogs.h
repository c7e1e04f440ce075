// The dialog's catalogs: wxTranslations picks the user's language (the
// locale's on Linux, the display language on Windows), and every text that
// goes through translation::Tr, in the dialog and in the libraries under it,
// is looked up there.
#pragma once

// Called once the toolkit runs, before the first window is made.
void UseDialogCatalogs();
