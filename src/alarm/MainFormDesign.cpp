/*
 * Describes the main window as data. buildMainForm fills one FormSpec with the window's settings
 * and its list of controls, and mainFormDesign hands out a single shared copy of it. MainForm's
 * constructor passes that copy to platform::Form and then binds each control by its design name.
 * Every name goes through the consteval designName, so a readable name missing from ControlNames
 * stops the build instead of failing at run time. The start values here hold only until start-up,
 * when the loaded settings overwrite the fields, the box and the calendar.
 */
#include "alarm/MainFormDesign.h"

#include "platform/runtime/Numbers.h"
#include "settings/Settings.h"

namespace app {

using platform::Colour;
using platform::FontSpec;
using platform::FormSpec;

namespace {

// The window, both frames and most controls take lightBlue as their background, so they sit on one
// even colour. Red marks the alarm moment, blue the time left, and darkBlue the calendar's text
// and title.
constexpr Colour lightBlue{192, 192, 255};
constexpr Colour red{255, 0, 0};
constexpr Colour blue{0, 0, 255};
constexpr Colour darkBlue{0, 0, 160};
// largeFont is shared by the three large readouts: the present moment, the alarm moment and the
// time left.
const FontSpec largeFont{"MS Sans Serif", 16.5, false};
const FontSpec calendarFont{"Arial", 8.25, false};
// These are computed at compile time. Each is the parent name given to the controls inside that
// frame, and it is the same name the frame's own entry gets from designName.
constexpr const char* alarmFrame = designName("alarm-frame");
constexpr const char* stopWatchFrame = designName("stop-watch-frame");

// Timers take no place or size. The clock and blink timers start enabled, and the alarm and
// countdown timers start disabled. MainForm's constructor then puts the blink timer to sleep until
// a ring, and minimising later changes the alarm timer's interval from the 30 given here. The
// countdown's "Stop" starts disabled.
FormSpec buildMainForm() {
    using enum platform::ControlKind;
    // The spin arrows' ranges, 0–23 and 0–59, match the highest values validateHourOrMinute
    // accepts for the hour and minute fields. Their maxLength of 2 fits those numbers. The seconds
    // field starts from DefaultCountdownSeconds, which is also the fallback
    // validateCountdownLength writes for an invalid text. The "Label1" and "0" captions are
    // placeholders; before the first show, start-up's clock update fills the alarm-moment caption
    // that the alarm check reads.
    return FormSpec{
        .caption = "Zorvo's Alarm Clock",
        .clientWidth = 8760,
        .clientHeight = 6030,
        .backColour = lightBlue,
        .stayOnTop = true,
        .showInTaskbar = false,
        .fixedSize = true,
        .minimizeButton = true,
        // The frames come first so that the controls inside them have their parent; the order of the
        // remaining controls is the design's creation order. A control takes a row or two here, which the
        // formatter would spread over a line for each member.
        // clang-format off
        .controls = {
            {.name = designName("alarm-frame"), .kind = Frame, .caption = "Alarm Clock",
             .left = 120, .top = 120, .width = 8295, .height = 3495, .tabIndex = 9,
             .backColour = lightBlue},
            {.name = designName("stop-watch-frame"), .kind = Frame, .caption = "Stop Watch",
             .left = 240, .top = 3720, .width = 4695, .height = 1335, .tabIndex = 3,
             .backColour = lightBlue},
            {.name = designName("about"), .kind = Button, .caption = "About",
             .left = 7800, .top = 3840, .width = 615, .height = 375, .tabIndex = 24},
            {.name = designName("clock-timer"), .kind = Timer, .enabled = true, .interval = 100},
            {.name = designName("choose-sound"), .kind = Button, .caption = "Sound to play...",
             .left = 5520, .top = 3840, .width = 1335, .height = 375, .tabIndex = 1,
             .backColour = lightBlue},
            {.name = designName("big-stop"), .kind = Button, .caption = "Stop",
             .left = 240, .top = 5280, .width = 8415, .height = 615, .tabIndex = 0,
             .backColour = lightBlue},
            {.name = designName("blink-timer"), .kind = Timer, .enabled = true, .interval = 500},
            {.name = designName("sound-name"), .kind = Label, .caption = DefaultSoundName,
             .left = 5280, .top = 4560, .width = 2235, .height = 195, .tabIndex = 2,
             .backColour = lightBlue, .autoSize = true},

            {.name = designName("alarm-timer"), .kind = Timer, .enabled = false, .interval = 30},
            {.name = designName("ring-now"), .kind = Button, .parent = alarmFrame, .caption = "Ring Now",
             .left = 4800, .top = 960, .width = 855, .height = 375, .tabIndex = 23,
             .backColour = lightBlue},
            {.name = designName("alarm-on"), .kind = CheckBox, .parent = alarmFrame, .caption = "Alarm On",
             .left = 4800, .top = 480, .width = 1815, .height = 255, .tabIndex = 22,
             .backColour = lightBlue},
            {.name = designName("now"), .kind = Button, .parent = alarmFrame, .caption = "Now",
             .left = 600, .top = 480, .width = 975, .height = 375, .tabIndex = 16},
            {.name = designName("minute-field"), .kind = TextField, .parent = alarmFrame, .caption = "12",
             .left = 3000, .top = 600, .width = 345, .height = 285, .tabIndex = 13,
             .maxLength = 2},
            {.name = designName("calendar"), .kind = MonthCalendar, .parent = alarmFrame,
             .left = 360, .top = 1080, .width = 3735, .height = 2295, .tabIndex = 12,
             .backColour = lightBlue, .foreColour = darkBlue, .font = calendarFont,
             .titleFont = FontSpec{"Arial", 12, true}, .titleColour = darkBlue,
             .dayNameFont = FontSpec{"Arial", 8.25, true}, .dayNameColour = Colour{0, 0, 0}},
            {.name = designName("hour-field"), .kind = TextField, .parent = alarmFrame, .caption = "12",
             .left = 2280, .top = 600, .width = 345, .height = 285, .tabIndex = 10,
             .maxLength = 2},
            {.name = designName("hour-arrows"), .kind = SpinControl, .parent = alarmFrame,
             .left = 2640, .top = 600, .width = 195, .height = 285, .tabIndex = 11,
             .partner = designName("hour-field"), .minimum = 0, .maximum = 23},
            {.name = designName("minute-arrows"), .kind = SpinControl, .parent = alarmFrame,
             .left = 3360, .top = 600, .width = 195, .height = 285, .tabIndex = 14,
             .partner = designName("minute-field"), .minimum = 0, .maximum = 59},
            {.name = designName("time-left-caption"), .kind = Label, .parent = alarmFrame,
             .caption = "Time Left:",
             .left = 4200, .top = 2760, .width = 705, .height = 195, .tabIndex = 21,
             .backColour = lightBlue, .autoSize = true},
            {.name = designName("alarm-time-caption"), .kind = Label, .parent = alarmFrame,
             .caption = "Alarm Time:",
             .left = 4200, .top = 2280, .width = 825, .height = 195, .tabIndex = 20,
             .backColour = lightBlue, .autoSize = true},
            {.name = designName("time-now-caption"), .kind = Label, .parent = alarmFrame,
             .caption = "TimeNow:",
             .left = 4200, .top = 1800, .width = 720, .height = 195, .tabIndex = 19,
             .backColour = lightBlue, .autoSize = true},
            {.name = designName("time-now"), .kind = Label, .parent = alarmFrame, .caption = "Label1",
             .left = 5160, .top = 1680, .width = 1095, .height = 435, .tabIndex = 18,
             .backColour = lightBlue, .font = largeFont, .autoSize = true},
            {.name = designName("time-left"), .kind = Label, .parent = alarmFrame, .caption = "Label1",
             .left = 5160, .top = 2640, .width = 1095, .height = 435, .tabIndex = 17,
             .backColour = lightBlue, .foreColour = blue, .font = largeFont, .autoSize = true},
            {.name = designName("alarm-time"), .kind = Label, .parent = alarmFrame, .caption = "0",
             .left = 5160, .top = 2160, .width = 180, .height = 390, .tabIndex = 15,
             .backColour = lightBlue, .foreColour = red, .font = largeFont, .autoSize = true},

            {.name = designName("countdown-stop"), .kind = Button, .parent = stopWatchFrame,
             .caption = "Stop",
             .left = 3600, .top = 360, .width = 855, .height = 735, .tabIndex = 8,
             .enabled = false},
            {.name = designName("start"), .kind = Button, .parent = stopWatchFrame, .caption = "Start",
             .left = 2640, .top = 360, .width = 855, .height = 735, .tabIndex = 7},
            {.name = designName("countdown-timer"), .kind = Timer, .enabled = false, .interval = 100},
            {.name = designName("seconds-field"), .kind = TextField, .parent = stopWatchFrame,
             .caption = platform::wholeNumberText(DefaultCountdownSeconds),
             .left = 1560, .top = 360, .width = 855, .height = 285, .tabIndex = 4},
            {.name = designName("countdown-left"), .kind = Label, .parent = stopWatchFrame,
             .caption = "Time Left:",
             .left = 240, .top = 840, .width = 1455, .height = 255, .tabIndex = 6,
             .backColour = lightBlue},
            {.name = designName("seconds-caption"), .kind = Label, .parent = stopWatchFrame,
             .caption = "Time (seconds):",
             .left = 240, .top = 360, .width = 1125, .height = 195, .tabIndex = 5,
             .backColour = lightBlue, .autoSize = true},
        },
        // clang-format on
    };
}

} // namespace

// Every caller gets the same FormSpec, including the Form that MainForm builds from it, so a
// change made here reaches the whole window.
const FormSpec& mainFormDesign() {
    // The function-local static is built on the first call only, with the language's once-only
    // initialisation, and lives until the program ends, so the returned reference never dangles.
    static const FormSpec design = buildMainForm();
    return design;
}

} // namespace app
