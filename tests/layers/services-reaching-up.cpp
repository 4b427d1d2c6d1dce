// Never built with the program: its test passes only when this fails for the second include, because
// a service may not see the form toolkit.

// Its own layer's header is found ...
#include "platform/services/FileDialog.h"

// ... and one from a layer above is not.
#include "platform/forms/Form.h"
