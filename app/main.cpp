#include "app/inspector_app.h"

wxIMPLEMENT_APP(CInspectorApp);
