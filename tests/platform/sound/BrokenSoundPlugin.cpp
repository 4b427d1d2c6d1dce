// Stands for a sound plugin that the program must refuse: with ALARM_WITH_ENTRY_POINT, one built for
// another version of the program (its entry point answers no version); without it, a library that has no
// entry point at all.
#ifdef ALARM_WITH_ENTRY_POINT
#include "platform/sound/AudioSystem.h"

extern "C" platform::AudioSystem* zorvo_alarm_clock_audio_system(int) {
    return nullptr;
}
#else
extern "C" int zorvo_alarm_clock_something_else() {
    return 0;
}
#endif
