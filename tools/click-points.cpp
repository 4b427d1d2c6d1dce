// Prints where to click each control of the main window: one line per control, its object name and the
// centre of its rectangle in pixels of the window's client area. The end-to-end tests click from this
// list, so their click points follow the window's design instead of being worked out by hand.
#include "alarm/MainFormDesign.h"

#include <cstdio>
#include <map>
#include <string>

int main() {
    const platform::FormSpec& design = app::mainFormDesign();
    std::map<std::string, const platform::ControlSpec*> byName;
    for (const platform::ControlSpec& control : design.controls)
        byName[control.name] = &control;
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
        std::printf("%s %d %d\n", control.name.c_str(), left + platform::pixels(control.width) / 2,
                    top + platform::pixels(control.height) / 2);
    }
    return 0;
}
