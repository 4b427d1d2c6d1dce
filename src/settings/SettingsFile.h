#pragma once

#include "settings/Settings.h"

#include <string>
#include <vector>

namespace app {

// The settings file: one section of six keys in the profile format, each value blank-padded to 200
// characters.
class SettingsFile {
  public:
    explicit SettingsFile(std::string path) : m_path(std::move(path)) {}

    struct Loaded {
        Settings settings;
        // One sentence for each stored value that could not be used and gave way to its default.
        std::vector<std::string> problems;
    };

    // The stored settings; a missing file or key gives the default: the present hour and minute, today,
    // unarmed, a 30-second countdown and the default sound.
    Loaded load(platform::DateTime now) const;
    // The floor of a ring's output volume in percent, from the key RingVolume: 0 leaves the output alone.
    // The key is the user's, written by hand and never by the program; a missing key gives the default,
    // a bad value the default and one sentence in `problem`.
    static constexpr int DefaultRingVolume = 50;
    struct RingVolume {
        int percent = DefaultRingVolume;
        std::string problem;
    };
    RingVolume ringVolume() const;

    // Stores all six values in one atomic replace of the file, so that the file holds either the whole
    // old set or the whole new set; creates the directory if needed. False when nothing could be stored.
    bool save(const Settings& settings) const;

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

} // namespace app
