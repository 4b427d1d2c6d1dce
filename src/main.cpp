#include "alarm/MainForm.h"
#include "platform/AppIcon.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtNotificationArea.h"
#include "platform/QtScheduler.h"
#include "platform/RealClock.h"
#include "platform/SdlSoundPlayer.h"
#include "platform/SignalWatcher.h"
#include "settings/SettingsPath.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdlib>
#include <string>

namespace {

// Everything after the program's name, read before Qt can take any of it as its own options.
std::string commandLineText(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const std::string arguments = commandLineText(argc, argv);
    // Staying on top and the notification area need X11; on Wayland, XWayland provides it.
    if (!std::getenv("QT_QPA_PLATFORM") && std::getenv("WAYLAND_DISPLAY") && std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    // The About box and the file dialog can be the only visible windows; closing them must not end the
    // program. It ends when the main window has unloaded.
    application.setQuitOnLastWindowClosed(false);
    application.setApplicationName("zorvo-alarm-clock");
    application.setApplicationVersion(QStringLiteral("%1.%2.%3")
                                          .arg(ALARM_VERSION_MAJOR)
                                          .arg(ALARM_VERSION_MINOR)
                                          .arg(ALARM_VERSION_PATCH));
    application.setDesktopFileName("zorvo-alarm-clock");
    application.setWindowIcon(platform::appIcon());

    platform::RealClock clock;
    platform::QtScheduler scheduler;
    platform::SdlSoundPlayer sound;
    platform::QtNotificationArea notificationArea;
    platform::QtFileDialog fileDialog;
    platform::QtMessageBox messageBox;
    app::MainForm mainForm(app::Services{clock, scheduler, sound, notificationArea, fileDialog, messageBox},
                           app::SettingsFile(app::settingsFilePath()));
    mainForm.onClosed = [] { QCoreApplication::exit(0); };

    // A close asked for by the system (a signal, the end of the desktop session) saves like the user's.
    platform::onTerminationSignal([&mainForm] { mainForm.close(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest,
                     [&mainForm](QSessionManager&) { mainForm.close(); });

    mainForm.start(arguments);
    return application.exec();
}
