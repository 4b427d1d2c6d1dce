// Prints where to click each control of the main window: one line per name of a control, its design name
// (the window's object name) and its readable name alike, with the centre of its rectangle in pixels of
// the window's client area. The end-to-end tests click from this list, so their click points follow the
// window's design instead of being worked out by hand.
//
//   click-points            NAME X Y, for every control with a place on the window
//   click-points --names    READABLE DESIGN WHAT, tab-separated: the table of the controls' names
#include "alarm/MainFormDesign.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

void printNames() {
    for (const app::ControlName& name : app::ControlNames)
        std::printf("%s\t%s\t%s\n", name.readable, name.design, name.what);
}

void printPoints() {
    const platform::FormSpec& design = app::mainFormDesign();
    std::map<std::string, const platform::ControlSpec*> byName;
    for (const platform::ControlSpec& control : design.controls)
        byName[control.name] = &control;
    std::map<std::string, const char*> readableNames;
    for (const app::ControlName& name : app::ControlNames)
        readableNames[name.design] = name.readable;
    for (const platform::ControlSpec& control : design.controls) {
        if (control.width <= 0 || control.height <= 0)
            continue; // timers and other controls without a place on the window
        int left = platform::pixels(control.left);
        int top = platform::pixels(control.top);
        // Frames may hold frames: add the place of each container up to the window.
        for (std::string parent = control.parent; !parent.empty();) {
            const auto it = byName.find(parent);
            if (it == byName.end())
                break;
            left += platform::pixels(it->second->left);
            top += platform::pixels(it->second->top);
            parent = it->second->parent;
        }
        const int x = left + platform::pixels(control.width) / 2;
        const int y = top + platform::pixels(control.height) / 2;
        std::printf("%s %d %d\n", control.name.c_str(), x, y);
        if (const auto readable = readableNames.find(control.name); readable != readableNames.end())
            std::printf("%s %d %d\n", readable->second, x, y);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--names") == 0) {
        printNames();
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--names]\n", argv[0]);
        return 2;
    }
    printPoints();
    return 0;
}
