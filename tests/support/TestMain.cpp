#include "platform/runtime/Diagnostics.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Behaviour tests build real widgets, so every test binary runs inside one QApplication.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication app(argc, argv);
    // Lines about problems start as the program's own do, whichever test binary prints them.
    platform::setDiagnosticsName("zorvo-alarm-clock");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
