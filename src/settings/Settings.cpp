/*
 * Moves the six START-UP settings between the profile file and the main form's controls.
 * LoadSettings reads each key with a fallback (default sound, 30-second countdown, the present
 * hour and minute, today, unarmed) and puts it straight into its control, replacing a date or
 * AlarmOn value that cannot be used and reporting it on standard error. SaveSettings reads the
 * same controls back and writes each value blank-padded to 200 characters.
 */
#include "settings/Settings.h"

#include "alarm/MainForm.h"
#include "platform/CheckBox.h"
#include "platform/Clock.h"
#include "platform/Label.h"
#include "platform/MonthCalendar.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/TextField.h"

#include <cstdio>
#include <filesystem>

namespace app {

namespace {

constexpr const char* section = "START-UP";
constexpr size_t bufferSize = 200;
constexpr const char* defaultSound = "C:\\Windows\\Media\\Chord.wav";

void reportBadValue(const char* key, const std::string& value, const char* replacement) {
    std::fprintf(stderr, "zorvo-alarm-clock: settings: bad %s value \"%s\", using %s\n", key, value.c_str(),
                 replacement);
}

// The value placed at the start of a 200-character buffer, the rest blanks; a longer value is cut at
// 200 bytes, never inside a UTF-8 sequence.
std::string padded(std::string value) {
    if (value.size() > bufferSize) {
        // Walks back from byte 200 past UTF-8 continuation bytes (10xxxxxx) to the lead byte, so
        // the whole sequence is dropped: a two-byte character at bytes 199 and 200 gives cut 199,
        // then blanks fill to 200.
        size_t cut = bufferSize;
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
            --cut;
        value.resize(cut);
    }
    value.resize(bufferSize, ' ');
    return value;
}

} // namespace

void LoadSettings(MainForm& mainForm) {
    const std::string& file = mainForm.services().settingsFile;
    platform::Form& form = mainForm.form();
    platform::Clock& clock = mainForm.services().clock;
    const auto read = [&file](const char* key, const std::string& fallback) {
        return platform::readProfileString(file, section, key, fallback);
    };

    form.label("SoundLbl").setCaption(read("SoundFile", defaultSound));
    form.textField("StopTimeTxt").setText(read("CountDownTimer", "30"));
    form.textField("HoursTxt(0)").setText(read("Hours", platform::wholeNumberText(clock.now().hour())));
    form.textField("HoursTxt(1)").setText(read("Minutes", platform::wholeNumberText(clock.now().minute())));

    const std::string today = platform::dateTimeText(clock.now().date());
    const std::string date = read("Date", today);
    platform::MonthCalendar& calendar = form.calendar("Calendar1");
    // A stored date the calendar cannot take is replaced by today, so the calendar always holds a
    // value.
    if (!calendar.setValueFromText(date)) {
        reportBadValue("Date", date, "today");
        calendar.setValueFromText(today);
    }

    const std::string alarmOn = read("AlarmOn", "0");
    const std::optional<int16_t> armed = platform::smallInteger(alarmOn);
    // Only 0, 1 and 2 go into the check box; anything else, including text that is no small
    // integer, becomes 0.
    if (armed && *armed >= 0 && *armed <= 2) {
        form.checkBox("AlarmOn").setValue(*armed);
    } else {
        reportBadValue("AlarmOn", alarmOn, "0");
        form.checkBox("AlarmOn").setValue(0);
    }
}

void SaveSettings(MainForm& mainForm) {
    const std::string& file = mainForm.services().settingsFile;
    platform::Form& form = mainForm.form();
    // The file's directory is created first, since the settings file may live in a per-user folder
    // that does not yet exist.
    platform::makeDirectories(std::filesystem::path(file).parent_path().string());
    const std::pair<const char*, std::string> values[] = {
        {"SoundFile", form.label("SoundLbl").caption()},
        {"CountdownTimer", form.textField("StopTimeTxt").text()},
        {"Hours", form.textField("HoursTxt(0)").text()},
        {"Minutes", form.textField("HoursTxt(1)").text()},
        {"Date", platform::dateTimeText(form.calendar("Calendar1").value())},
        {"AlarmOn", platform::wholeNumberText(form.checkBox("AlarmOn").value())},
    };
    bool saved = true;
    for (const auto& [key, value] : values)
        saved = platform::writeProfileString(file, section, key, padded(value)) && saved;
    if (!saved)
        std::fprintf(stderr, "zorvo-alarm-clock: could not save the settings to %s\n", file.c_str());
}

} // namespace app
