#pragma once

#include <string>

namespace platform {

class AudioSystem;

// The sound plugin (zorvo-alarm-clock-sdl-audio.so) holds the audio output and links SDL2, which brings in
// some thirty libraries; loading it only when a ring first needs sound keeps them out of a clock that has
// not rung.

// Where the running program's sound plugin lies, worked out from /proc/self/exe alone: beside the program
// when it is there (a build tree), otherwise in the program's installed library directory
// (lib/zorvo-alarm-clock beside bin/, or wherever the build was configured to install it). Neither the
// environment nor the current directory has a say in which code is loaded. Empty when the program's own
// path cannot be read.
std::string soundPluginPath();

struct LoadedSoundPlugin {
    AudioSystem* audio = nullptr; // null when the plugin could not be loaded
    std::string error;            // then, why not: the plugin's path and the loader's reason
};

// Loads the plugin at `path` (RTLD_NOW | RTLD_LOCAL) and asks it for its audio system. A loaded plugin is
// never unloaded: threads may still run in it. It can take some milliseconds, so only the sound player's
// worker calls it, never the thread that draws the window.
LoadedSoundPlugin loadSoundPlugin(const std::string& path);

} // namespace platform
