// Never built with the program: its test passes only when this fails for the second include, because
// the settings may not see the window.

// Its own layer's header is found ...
#include "settings/SettingsFile.h"

// ... and one from a layer above is not.
#include "alarm/MainForm.h"
