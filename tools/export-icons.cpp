// Writes the program's icon as PNG files for the desktop's icon theme, drawn by the same code that draws
// it in the title bar and the notification area, so the installed pictures never drift from the program's.
//
//   export-icons DIRECTORY SIZE...
//
// writes DIRECTORY/<size>x<size>/apps/zorvo-alarm-clock.png for each size.

#include "desktop/AppIcon.h"
#include "platform/forms/DrawnIcon.h"

#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIRECTORY SIZE...\n", argv[0]);
        return 2;
    }
    // The icon is drawn into an image and never shown, so no application object or screen is needed: a
    // build step has none.
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || size < 1 || size > 1024) {
            std::fprintf(stderr, "export-icons: not an icon size: %s\n", argv[i]);
            return 2;
        }
        const QString directory = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString file = directory + QStringLiteral("/zorvo-alarm-clock.png");
        if (!QDir().mkpath(directory) ||
            !platform::drawnImage(app::appIcon, static_cast<int>(size)).save(file, "PNG")) {
            std::fprintf(stderr, "export-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
