#include "settings/SettingsFile.h"

#include "platform/runtime/Numbers.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/ProfileFile.h"

#include <filesystem>

namespace app {

namespace {

constexpr const char* Section = "START-UP";
constexpr std::size_t PaddedLength = 200;

std::string badValue(const char* key, const std::string& value, const char* replacement) {
    return std::string("bad ") + key + " value \"" + value + "\", using " + replacement;
}

// The value placed at the start of a 200-character field, the rest blanks. A longer value (a sound file
// deep in the folders) is stored whole: cutting it would name another file.
std::string padded(std::string value) {
    if (value.size() < PaddedLength)
        value.resize(PaddedLength, ' ');
    return value;
}

} // namespace

SettingsFile::Loaded SettingsFile::load(platform::DateTime now) const {
    const auto read = [this](const char* key, const std::string& fallback) {
        return platform::readProfileString(m_path, Section, key, fallback, platform::ValueLength::Whole);
    };
    Loaded loaded;
    Settings& settings = loaded.settings;
    settings.soundFile = read("SoundFile", DefaultSoundName);
    settings.countdownSeconds = read("CountDownTimer", "30");
    settings.hour = read("Hours", platform::wholeNumberText(now.hour()));
    settings.minute = read("Minutes", platform::wholeNumberText(now.minute()));

    const std::string date = read("Date", platform::dateTimeText(now.date()));
    const std::optional<platform::DateTime> day = platform::parseDateTime(date);
    if (day) {
        settings.alarmDay = day->date();
    } else {
        loaded.problems.push_back(badValue("Date", date, "today"));
        settings.alarmDay = now.date();
    }

    const std::string alarmOn = read("AlarmOn", "0");
    const std::optional<int16_t> armed = platform::smallInteger(alarmOn);
    if (armed && *armed >= 0 && *armed <= 2) {
        settings.alarmOn = *armed;
    } else {
        loaded.problems.push_back(badValue("AlarmOn", alarmOn, "0"));
        settings.alarmOn = 0;
    }
    return loaded;
}

bool SettingsFile::save(const Settings& settings) const {
    platform::makeDirectories(std::filesystem::path(m_path).parent_path().string());
    const std::string values[] = {
        padded(settings.soundFile),
        padded(settings.countdownSeconds),
        padded(settings.hour),
        padded(settings.minute),
        padded(platform::dateTimeText(settings.alarmDay)),
        padded(platform::wholeNumberText(settings.alarmOn)),
    };
    const platform::ProfileValue stored[] = {
        {"SoundFile", values[0]}, {"CountdownTimer", values[1]}, {"Hours", values[2]},
        {"Minutes", values[3]},   {"Date", values[4]},           {"AlarmOn", values[5]},
    };
    return platform::writeProfileStrings(m_path, Section, stored);
}

SettingsFile::RingVolume SettingsFile::ringVolume() const {
    // No stored value holds a line break, so this default tells a missing key from an empty value.
    const std::string missing = "\n";
    const std::string value =
        platform::readProfileString(m_path, Section, "RingVolume", missing, platform::ValueLength::Whole);
    RingVolume volume;
    if (value == missing)
        return volume;
    int percent = 0;
    const bool digits =
        !value.empty() && value.size() <= 3 && value.find_first_not_of("0123456789") == std::string::npos;
    for (char digit : digits ? value : std::string())
        percent = percent * 10 + (digit - '0');
    if (digits && percent <= 100)
        volume.percent = percent;
    else
        volume.problem = badValue("RingVolume", value, "50");
    return volume;
}

} // namespace app
