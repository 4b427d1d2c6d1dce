#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class ControlKind { Label, TextField, CheckBox, Button, Frame, Timer, SpinControl, MonthCalendar };

struct Colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct FontSpec {
    std::string family{};
    double points = 8;
    bool bold = false;
};

// Everything the form toolkit needs to create one control. Places and sizes are in twips (15 to a
// pixel), relative to the parent (the window's client area, or the frame named in `parent`). Every member
// has its default here, so that a design names only what differs, with designated initialisers.
struct ControlSpec {
    std::string name{};
    ControlKind kind = ControlKind::Label;
    std::string parent{};
    std::string caption{};
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int tabIndex = -1;
    std::optional<Colour> backColour{};
    std::optional<Colour> foreColour{};
    std::optional<FontSpec> font{};
    // Month calendars: the month-and-year title and the row of day names.
    std::optional<FontSpec> titleFont{};
    std::optional<Colour> titleColour{};
    std::optional<FontSpec> dayNameFont{};
    std::optional<Colour> dayNameColour{};
    bool autoSize = false;
    bool enabled = true;
    int maxLength = 0;
    // Timers.
    int interval = 0;
    // Spin controls: the text field they step, their bounds and step.
    std::string partner{};
    int minimum = 0;
    int maximum = 100;
    int step = 1;
};

struct FormSpec {
    std::string caption{};
    int clientWidth = 0;
    int clientHeight = 0;
    std::optional<Colour> backColour{};
    bool stayOnTop = false;
    bool showInTaskbar = true;
    bool fixedSize = false;
    bool minimizeButton = true;
    std::vector<ControlSpec> controls{};
};

constexpr int twipsPerPixel = 15;
constexpr int pixels(int twips) {
    return (twips + twipsPerPixel / 2) / twipsPerPixel;
}

} // namespace platform
