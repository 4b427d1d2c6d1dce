#include "platform/sound/SoundPlugin.h"

#include "platform/sound/AudioSystem.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

// Set by the build: the plugin's file name, and its installed directory relative to the program's.
#ifndef ALARM_SOUND_PLUGIN_FILE
#error "ALARM_SOUND_PLUGIN_FILE is not set"
#endif
#ifndef ALARM_SOUND_PLUGIN_INSTALL_DIR
#error "ALARM_SOUND_PLUGIN_INSTALL_DIR is not set"
#endif

namespace platform {

std::string soundPluginPath() {
    namespace fs = std::filesystem;
    std::error_code error;
    // The kernel's word for the file this process runs, symbolic links resolved; a program replaced while
    // it runs reads as "PATH (deleted)", whose directory is still the right one.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return {};
    const fs::path directory = program.parent_path();
    const fs::path beside = directory / ALARM_SOUND_PLUGIN_FILE;
    if (::access(beside.c_str(), F_OK) == 0)
        return beside.string();
    return (directory / ALARM_SOUND_PLUGIN_INSTALL_DIR / ALARM_SOUND_PLUGIN_FILE).lexically_normal().string();
}

LoadedSoundPlugin loadSoundPlugin(const std::string& path) {
    LoadedSoundPlugin loaded;
    if (path.empty()) {
        loaded.error =
            "cannot find the sound plugin " ALARM_SOUND_PLUGIN_FILE ": /proc/self/exe cannot be read";
        return loaded;
    }
    // A plugin in use is never unloaded: the audio threads it starts, and a file load stuck in a slow file
    // system, may run its code until the process ends.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        loaded.error = "cannot load the sound plugin " + path + ": " + (reason ? reason : "unknown error");
        return loaded;
    }
    ::dlerror();
    auto entry = reinterpret_cast<AudioSystem::Entry>(::dlsym(library, AudioSystem::EntryPoint));
    if (entry == nullptr) {
        const char* reason = ::dlerror();
        loaded.error = "the sound plugin " + path + " is not one: " + (reason ? reason : "no entry point");
        ::dlclose(library);
        return loaded;
    }
    loaded.audio = entry(AudioSystem::Version);
    if (loaded.audio == nullptr) {
        loaded.error = "the sound plugin " + path + " was built for another version of the program";
        // Nothing of it runs yet, so it can go.
        ::dlclose(library);
    }
    return loaded;
}

} // namespace platform
