#pragma once

#include "settings/Settings.h"

#include <string>
#include <string_view>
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
    // unarmed, a 30-second countdown and the default sound. A file that cannot be read (no permission, a
    // folder in its place, larger than the profile file's bound) gives the defaults and a problem, and
    // is then left alone.
    Loaded load(platform::DateTime now);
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
    // old set or the whole new set; creates the directory if needed. False when nothing could be stored,
    // or when the file is left alone.
    bool save(const Settings& settings) const;
    // Why the file cannot hold `value` so that it reads back the same, or an empty text when it can: a
    // line break or NUL would end the line, blanks at either end are not part of a value, and a value
    // longer than any path is refused as it is read.
    static std::string whyNotStorable(std::string_view value);
    // Whether the file could not be read at load, so that nothing is ever written over it.
    bool leftAlone() const { return m_leftAlone; }

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
    bool m_leftAlone = false;
};

} // namespace app
