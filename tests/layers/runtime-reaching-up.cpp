// Never built with the program: its test passes only when this fails for the second include, because
// the run-time library sees nothing else of the program.

// Its own layer's header is found ...
#include "platform/runtime/DateTime.h"

// ... and one from a layer above is not.
#include "platform/sound/SoundPlayer.h"
