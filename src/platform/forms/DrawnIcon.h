#pragma once

#include "platform/forms/ControlSpec.h"

#include <optional>
#include <variant>
#include <vector>

class QIcon;
class QImage;

namespace platform {

// A point of a drawing in pixels from the picture's centre, x to the right and y downwards.
struct Point {
    double x = 0;
    double y = 0;
};

// A disc, filled, outlined or both; the outline is centred on the rim.
struct Disc {
    Point centre{};
    double radius = 0;
    std::optional<Colour> fill{};
    std::optional<Colour> outline{};
    double outlineWidth = 1;
};

// A straight line; round ends reach half its width past its points, flat ends stop at them.
struct Stroke {
    Point from{};
    Point to{};
    double width = 1;
    Colour colour{};
    bool roundEnds = false;
};

// Shapes painted in their order, smoothed, on a transparent ground.
using Drawing = std::vector<std::variant<Disc, Stroke>>;
// A picture drawn afresh for each size in pixels, so that a small one can leave out what would not show.
using DrawingForSize = Drawing (*)(int size);

// The picture at `size` pixels square.
QImage drawnImage(DrawingForSize draw, int size);
// An icon of the picture, drawn at whatever size is asked for in device pixels, so it stays sharp in the
// title bar, the notification area and the desktop's menus, and a scaled screen gets pictures drawn at
// its doubled sizes, never enlarged ones.
QIcon drawnIcon(DrawingForSize draw);

} // namespace platform
