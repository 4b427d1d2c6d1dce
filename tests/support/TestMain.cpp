#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Behaviour tests build real widgets, so every test binary runs inside one QApplication.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
