#include "desktop/AppIcon.h"

#include <algorithm>
#include <array>
#include <numbers>

namespace app {

namespace {

using platform::Disc;
using platform::Point;
using platform::Stroke;

// A direction on the face, x to the right and y downwards, as a unit vector. The face's angles are fixed,
// so their directions are worked out when the program is built: the maths library's sine and cosine
// would page in its tables, a few hundred kilobytes, at every start for the icon alone.
struct Direction {
    double x;
    double y;
};

constexpr Direction clockwise(double turns) {
    // Brought into [-1/2, 1/2) of a turn, the Taylor series has converged to a double's precision well
    // before its thirtieth term.
    while (turns >= 0.5)
        turns -= 1;
    while (turns < -0.5)
        turns += 1;
    const double angle = 2 * std::numbers::pi * turns;
    double sine = 0;
    double cosine = 0;
    double term = 1; // angle^n / n!
    for (int n = 0; n < 30; ++n) {
        const double signedTerm = (n / 2) % 2 == 0 ? term : -term;
        (n % 2 == 0 ? cosine : sine) += signedTerm;
        term = term * angle / (n + 1);
    }
    // Twelve o'clock is straight up, and the angle grows clockwise.
    return {sine, -cosine};
}

constexpr std::array<Direction, 12> HourMarks = [] {
    std::array<Direction, 12> marks{};
    for (int i = 0; i < 12; ++i)
        marks[static_cast<std::size_t>(i)] = clockwise(i / 12.0);
    return marks;
}();

// Ten past ten, the face clocks show in catalogues: both hands clear of each other.
constexpr Direction HourHand = clockwise(10.0 / 12 + 10.0 / 720);
constexpr Direction MinuteHand = clockwise(10.0 / 60);
constexpr Direction SecondHand = clockwise(35.0 / 60);

constexpr platform::Colour Black{0, 0, 0};
constexpr platform::Colour White{255, 255, 255};
constexpr platform::Colour Red{220, 0, 0};

Point along(Direction direction, double length) {
    return {direction.x * length, direction.y * length};
}

} // namespace

platform::Drawing appIcon(int size) {
    const double s = size;
    const double radius = s / 2 - std::max(1.0, s / 32);
    const double rim = std::max(1.0, s / 16);

    platform::Drawing drawing;
    drawing.push_back(Disc{.radius = radius - rim / 2, .fill = White, .outline = Black, .outlineWidth = rim});

    // Hour marks; at small sizes only the four main ones stay readable.
    const std::size_t step = size < 24 ? 3 : 1;
    for (std::size_t i = 0; i < HourMarks.size(); i += step) {
        const double outer = radius - rim * 1.5;
        const double inner = outer - std::max(1.5, s / 10);
        drawing.push_back(Stroke{.from = along(HourMarks[i], inner),
                                 .to = along(HourMarks[i], outer),
                                 .width = std::max(1.0, s / 24),
                                 .colour = Black});
    }

    const auto hand = [&](Direction direction, double length, double width, platform::Colour colour) {
        drawing.push_back(
            Stroke{.to = along(direction, length), .width = width, .colour = colour, .roundEnds = true});
    };
    hand(HourHand, radius * 0.50, std::max(1.5, s / 12), Black);
    hand(MinuteHand, radius * 0.72, std::max(1.2, s / 16), Black);
    hand(SecondHand, radius * 0.80, std::max(1.0, s / 40), Red);
    drawing.push_back(Disc{.radius = std::max(1.0, s / 20), .fill = Red});
    return drawing;
}

} // namespace app
