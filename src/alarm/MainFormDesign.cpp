#include "alarm/MainFormDesign.h"

#include "settings/Settings.h"

namespace app {

using platform::Colour;
using platform::ControlKind;
using platform::ControlSpec;
using platform::FontSpec;
using platform::FormSpec;

namespace {

constexpr Colour lightBlue{192, 192, 255};
constexpr Colour red{255, 0, 0};
constexpr Colour blue{0, 0, 255};
constexpr Colour darkBlue{0, 0, 160};
const FontSpec largeFont{"MS Sans Serif", 16.5, false};

ControlSpec control(const char* name, ControlKind kind, const char* parent, const char* caption, int left,
                    int top, int width, int height, int tabIndex) {
    ControlSpec design;
    design.name = name;
    design.kind = kind;
    design.parent = parent;
    design.caption = caption;
    design.left = left;
    design.top = top;
    design.width = width;
    design.height = height;
    design.tabIndex = tabIndex;
    return design;
}

ControlSpec timer(const char* name, int interval, bool enabled) {
    ControlSpec design;
    design.name = name;
    design.kind = ControlKind::Timer;
    design.interval = interval;
    design.enabled = enabled;
    return design;
}

ControlSpec withBack(ControlSpec design) {
    design.backColour = lightBlue;
    return design;
}

ControlSpec autoSized(ControlSpec design) {
    design.autoSize = true;
    return design;
}

ControlSpec large(ControlSpec design, std::optional<Colour> foreColour = {}) {
    design.font = largeFont;
    design.foreColour = foreColour;
    return design;
}

ControlSpec limited(ControlSpec design, int maxLength) {
    design.maxLength = maxLength;
    return design;
}

ControlSpec disabled(ControlSpec design) {
    design.enabled = false;
    return design;
}

ControlSpec spin(const char* name, const char* partner, int left, int top, int tabIndex, int maximum) {
    ControlSpec design = control(name, ControlKind::SpinControl, "Frame2", "", left, top, 195, 285, tabIndex);
    design.partner = partner;
    design.minimum = 0;
    design.maximum = maximum;
    design.step = 1;
    return design;
}

ControlSpec calendar() {
    ControlSpec design =
        withBack(control("Calendar1", ControlKind::MonthCalendar, "Frame2", "", 360, 1080, 3735, 2295, 12));
    design.font = FontSpec{"Arial", 8.25, false};
    design.foreColour = darkBlue;
    design.dayNameFont = FontSpec{"Arial", 8.25, true};
    design.dayNameColour = Colour{0, 0, 0};
    design.titleFont = FontSpec{"Arial", 12, true};
    design.titleColour = darkBlue;
    return design;
}

FormSpec buildMainForm() {
    FormSpec form;
    form.caption = "Zorvo's Alarm Clock";
    form.clientWidth = 8760;
    form.clientHeight = 6030;
    form.backColour = lightBlue;
    form.stayOnTop = true;
    form.showInTaskbar = false;
    form.fixedSize = true;
    form.minimizeButton = true;

    // The frames come first so that the controls inside them have their parent; the order of the
    // remaining controls is the design's creation order.
    form.controls = {
        withBack(control("Frame2", ControlKind::Frame, "", "Alarm Clock", 120, 120, 8295, 3495, 9)),
        withBack(control("Frame1", ControlKind::Frame, "", "Stop Watch", 240, 3720, 4695, 1335, 3)),
        control("Command4", ControlKind::Button, "", "About", 7800, 3840, 615, 375, 24),
        timer("ClockUpdater", 100, true),
        withBack(
            control("ChooseSound", ControlKind::Button, "", "Sound to play...", 5520, 3840, 1335, 375, 1)),
        withBack(control("Command1", ControlKind::Button, "", "Stop", 240, 5280, 8415, 615, 0)),
        timer("FlashTimer", 500, true),
        autoSized(withBack(
            control("SoundLbl", ControlKind::Label, "", DefaultSoundName, 5280, 4560, 2235, 195, 2))),

        timer("AlarmTimer", 30, false),
        withBack(control("asdgf", ControlKind::Button, "Frame2", "Ring Now", 4800, 960, 855, 375, 23)),
        withBack(control("AlarmOn", ControlKind::CheckBox, "Frame2", "Alarm On", 4800, 480, 1815, 255, 22)),
        control("NowBtn", ControlKind::Button, "Frame2", "Now", 600, 480, 975, 375, 16),
        limited(control("HoursTxt(1)", ControlKind::TextField, "Frame2", "12", 3000, 600, 345, 285, 13), 2),
        calendar(),
        limited(control("HoursTxt(0)", ControlKind::TextField, "Frame2", "12", 2280, 600, 345, 285, 10), 2),
        spin("UpDown1(0)", "HoursTxt(0)", 2640, 600, 11, 23),
        spin("UpDown1(1)", "HoursTxt(1)", 3360, 600, 14, 59),
        autoSized(withBack(
            control("Label2(2)", ControlKind::Label, "Frame2", "Time Left:", 4200, 2760, 705, 195, 21))),
        autoSized(withBack(
            control("Label2(1)", ControlKind::Label, "Frame2", "Alarm Time:", 4200, 2280, 825, 195, 20))),
        autoSized(withBack(
            control("Label2(0)", ControlKind::Label, "Frame2", "TimeNow:", 4200, 1800, 720, 195, 19))),
        large(autoSized(
            withBack(control("TimeNow", ControlKind::Label, "Frame2", "Label1", 5160, 1680, 1095, 435, 18)))),
        large(autoSized(withBack(control("DifferenceLbl", ControlKind::Label, "Frame2", "Label1", 5160, 2640,
                                         1095, 435, 17))),
              blue),
        large(autoSized(withBack(
                  control("AlarmTime", ControlKind::Label, "Frame2", "0", 5160, 2160, 180, 390, 15))),
              red),

        disabled(control("Command3", ControlKind::Button, "Frame1", "Stop", 3600, 360, 855, 735, 8)),
        control("Command2", ControlKind::Button, "Frame1", "Start", 2640, 360, 855, 735, 7),
        timer("StopWatchTimer", 100, false),
        control("StopTimeTxt", ControlKind::TextField, "Frame1", "30", 1560, 360, 855, 285, 4),
        withBack(
            control("TimeLeftCounter", ControlKind::Label, "Frame1", "Time Left:", 240, 840, 1455, 255, 6)),
        autoSized(withBack(
            control("Label1", ControlKind::Label, "Frame1", "Time (seconds):", 240, 360, 1125, 195, 5))),
    };
    return form;
}

} // namespace

const FormSpec& mainFormDesign() {
    static const FormSpec design = buildMainForm();
    return design;
}

} // namespace app
