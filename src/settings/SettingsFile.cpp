#include "settings/SettingsFile.h"

#include "platform/runtime/Numbers.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/ProfileFile.h"
#include "platform/runtime/Text.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace app {

namespace {

constexpr const char* Section = "START-UP";
constexpr std::size_t PaddedLength = 200;
// No value the clock stores is longer than a path can be; a longer one is refused as it is read, so a
// huge value never reaches the window.
constexpr std::size_t LongestValue = 4096;

std::string badValue(const char* key, std::string_view value, const char* replacement) {
    return std::string("bad ") + key + " value \"" + platform::printableText(value) + "\", using " +
           replacement;
}

// The value placed at the start of a 200-character field, the rest blanks. A longer value (a sound file
// deep in the folders) is stored whole: cutting it would name another file.
std::string padded(std::string value) {
    if (value.size() < PaddedLength)
        value.resize(PaddedLength, ' ');
    return value;
}

} // namespace

SettingsFile::Loaded SettingsFile::load(platform::DateTime now) {
    Loaded loaded;
    // The file is read once; a file that cannot be read is never written over, since the values it
    // holds would be lost.
    const platform::ProfileContent file = platform::ProfileContent::read(m_path);
    m_leftAlone = file.status() == platform::ProfileContent::Status::Unreadable;
    if (m_leftAlone)
        loaded.problems.push_back("cannot read " + platform::printableText(m_path, 4096) + " (" +
                                  file.problem() +
                                  "): the clock starts with the defaults and leaves the file as it is");
    constexpr std::string_view keys[] = {"SoundFile", "CountDownTimer", "Hours",
                                         "Minutes",   "Date",           "AlarmOn"};
    const std::vector<std::optional<std::string_view>> values = file.values(Section, keys);
    const auto read = [&](const char* key, const std::string& fallback) {
        const std::optional<std::string_view> value = values[static_cast<std::size_t>(
            std::find(std::begin(keys), std::end(keys), key) - std::begin(keys))];
        if (!value)
            return fallback;
        if (value->size() > LongestValue) {
            loaded.problems.push_back(badValue(key, *value, "the default"));
            return fallback;
        }
        return std::string(*value);
    };
    Settings& settings = loaded.settings;
    settings.soundFile = read("SoundFile", DefaultSoundName);
    settings.countdownSeconds = read("CountDownTimer", platform::wholeNumberText(DefaultCountdownSeconds));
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

std::string SettingsFile::whyNotStorable(std::string_view value) {
    if (value.find_first_of(std::string_view("\r\n", 2)) != std::string_view::npos)
        return "it holds a line break";
    if (value.find('\0') != std::string_view::npos)
        return "it holds a NUL character";
    if (!value.empty() && platform::trimBlanks(value, platform::SpacesAndTabs).size() != value.size())
        return "it starts or ends with a blank";
    if (value.size() > LongestValue)
        return "it is longer than " + std::to_string(LongestValue) + " bytes";
    return {};
}

bool SettingsFile::save(const Settings& settings) const {
    if (m_leftAlone)
        return false;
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
    const std::string value = platform::readProfileString(m_path, Section, "RingVolume", missing);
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
