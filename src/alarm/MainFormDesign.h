#pragma once

#include "platform/forms/ControlSpec.h"

#include <array>
#include <string_view>

namespace app {

// The main window as designed: its settings and every control with place, size, texts, colours, fonts,
// tab order and start values.
const platform::FormSpec& mainFormDesign();

// A control's two names and what it is. The design's name is the window's object name, which scripts and
// assistive tools see, and stays as designed; the code and the end-to-end tests use the readable one.
struct ControlName {
    const char* readable;
    const char* design;
    const char* what;
};

// Every control of the main window's design, in the design's order. `click-points --names` prints it.
inline constexpr std::array<ControlName, 29> ControlNames{{
    {"alarm-frame", "Frame2", "the frame \"Alarm Clock\" around the alarm's controls"},
    {"stop-watch-frame", "Frame1", "the frame \"Stop Watch\" around the countdown's controls"},
    {"about", "Command4", "\"About\""},
    {"clock-timer", "ClockUpdater", "the timer of the clock display"},
    {"choose-sound", "ChooseSound", "\"Sound to play...\", which asks for the sound file"},
    {"big-stop", "Command1", "the large \"Stop\" that ends a ring"},
    {"blink-timer", "FlashTimer", "the timer of the blink while ringing"},
    {"sound-name", "SoundLbl", "the sound file's name"},
    {"alarm-timer", "AlarmTimer", "the timer of the alarm check"},
    {"ring-now", "asdgf", "\"Ring Now\""},
    {"alarm-on", "AlarmOn", "the check box \"Alarm On\" that arms the alarm"},
    {"now", "NowBtn", "\"Now\", which sets the alarm to the present moment"},
    {"minute-field", "HoursTxt(1)", "the alarm's minute field (the second of a control array)"},
    {"calendar", "Calendar1", "the month calendar that picks the alarm day"},
    {"hour-field", "HoursTxt(0)", "the alarm's hour field (the first of a control array)"},
    {"hour-arrows", "UpDown1(0)", "the spin arrows beside the hour field"},
    {"minute-arrows", "UpDown1(1)", "the spin arrows beside the minute field"},
    {"time-left-caption", "Label2(2)", "the caption \"Time Left:\""},
    {"alarm-time-caption", "Label2(1)", "the caption \"Alarm Time:\""},
    {"time-now-caption", "Label2(0)", "the caption \"TimeNow:\""},
    {"time-now", "TimeNow", "the present moment"},
    {"time-left", "DifferenceLbl", "the time left until the alarm moment"},
    {"alarm-time", "AlarmTime", "the alarm moment"},
    {"countdown-stop", "Command3", "the stop watch's \"Stop\""},
    {"start", "Command2", "the stop watch's \"Start\""},
    {"countdown-timer", "StopWatchTimer", "the timer of the countdown"},
    {"seconds-field", "StopTimeTxt", "the stop watch's seconds field"},
    {"countdown-left", "TimeLeftCounter", "the stop watch's time-left caption"},
    {"seconds-caption", "Label1", "the caption \"Time (seconds):\""},
}};

// The design's name of the control with the readable name `readable`; a name the table lacks does not
// compile.
consteval const char* designName(std::string_view readable) {
    for (const ControlName& name : ControlNames)
        if (name.readable == readable)
            return name.design;
    throw "no control of the main window has this readable name";
}

} // namespace app
