#include "alarm/MainForm.h"
#include "desktop/AppIcon.h"
#include "platform/forms/AppStyle.h"
#include "platform/forms/ControlStyle.h"
#include "platform/forms/DrawnIcon.h"
#include "platform/runtime/Diagnostics.h"
#include "platform/services/HelperWakeLauncher.h"
#include "platform/services/LogindSleepInhibitor.h"
#include "platform/services/QtFileDialog.h"
#include "platform/services/QtMessageBox.h"
#include "platform/services/QtNotificationArea.h"
#include "platform/services/QtScheduler.h"
#include "platform/services/RealClock.h"
#include "platform/services/SignalWatcher.h"
#include "platform/services/SingleInstance.h"
#include "platform/sound/PluginSoundPlayer.h"
#include "platform/x11/X11Display.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QSessionManager>

#include <cstdlib>
#include <filesystem>
#include <optional>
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

// The settings file's path with links and "." or ".." resolved, so that every way of naming the file
// finds the same clock. The file and its directory may not exist yet.
std::string canonicalPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// Staying on top, the window-manager requests and the notification area need X11; on Wayland, Xwayland
// provides it. Unless the user picked another Qt platform, the clock runs on X11 and says why it cannot,
// where Qt would abort. Returns the problem, or an empty string.
std::string chooseX11() {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    const std::string platformName = std::getenv("QT_QPA_PLATFORM");
    if (platformName != "xcb" && !platformName.starts_with("xcb:"))
        return {};
    return platform::x11DisplayProblem();
}

} // namespace

int main(int argc, char** argv) {
    platform::setDiagnosticsName("zorvo-alarm-clock");
    const std::string arguments = commandLineText(argc, argv);
    if (const std::string problem = chooseX11(); !problem.empty()) {
        platform::diagnose("no X11 display: " + problem +
                           ". The clock needs X11; under Wayland, run it with Xwayland.");
        return 1;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    // The About box and the file dialog can be the only visible windows; closing them must not end the
    // program. It ends when the main window has unloaded.
    QApplication::setStyle(new platform::AppStyle);
    QApplication::setFont(platform::mappedFont(platform::defaultFont()));
    application.setQuitOnLastWindowClosed(false);
    application.setApplicationName("zorvo-alarm-clock");
    application.setApplicationVersion(QStringLiteral("%1.%2.%3")
                                          .arg(ALARM_VERSION_MAJOR)
                                          .arg(ALARM_VERSION_MINOR)
                                          .arg(ALARM_VERSION_PATCH));
    application.setDesktopFileName("org.zorvo.AlarmClock");
    // Every window of the program shows the application's icon: the main window, the About box, the
    // dialogs.
    const QIcon icon = platform::drawnIcon(app::appIcon);
    application.setWindowIcon(icon);

    // One clock per settings file: a second start hands its command-line text to the clock that runs and
    // ends. Should the runtime directory be unusable, running a second clock beats running none.
    const std::string settingsPath = app::settingsFilePath();
    std::optional<platform::SingleInstance> instance;
    const platform::SingleInstance::Place place =
        platform::SingleInstance::runtimeDirectory("zorvo-alarm-clock");
    std::string problem = place.error;
    if (!place.passedOver.empty() && !place.directory.empty())
        platform::diagnose(place.passedOver + "; the single-instance socket is in " + place.directory +
                           " instead");
    if (!place.directory.empty()) {
        instance.emplace(place.directory, "zorvo-alarm-clock", canonicalPath(settingsPath));
        switch (instance->claim(arguments)) {
        case platform::SingleInstance::Claim::Listening:
            break;
        case platform::SingleInstance::Claim::HandedOver:
            return 0;
        case platform::SingleInstance::Claim::NoAnswer:
            platform::diagnose("the clock that runs for " + settingsPath + " does not answer");
            return 1;
        case platform::SingleInstance::Claim::Unavailable:
            problem = instance->error();
            instance.reset();
            break;
        }
    }
    if (!instance)
        platform::diagnose("another start may run a second clock: " + problem);

    platform::RealClock clock;
    platform::QtScheduler scheduler;
    // A ring's stream as the desktop's sound settings list it, and the floor of its output's volume.
    const app::SettingsFile::RingVolume ringVolume = app::SettingsFile(settingsPath).ringVolume();
    if (!ringVolume.problem.empty())
        platform::diagnose("settings: " + ringVolume.problem);
    platform::PluginSoundPlayer sound(platform::OutputSettings{.applicationName = "Zorvo's Alarm Clock",
                                                               .iconName = "zorvo-alarm-clock",
                                                               .streamName = "Alarm",
                                                               .role = "alarm",
                                                               .audibleFloor = ringVolume.percent});
    platform::QtNotificationArea notificationArea(icon);
    platform::QtFileDialog fileDialog;
    platform::QtMessageBox messageBox;
    platform::HelperWakeLauncher wakeUp;
    platform::LogindSleepInhibitor sleepInhibitor("Zorvo's Alarm");
    app::MainForm mainForm(app::Services{clock, scheduler, sound, notificationArea, fileDialog, messageBox,
                                         wakeUp, sleepInhibitor},
                           app::SettingsFile(settingsPath), app::AutostartEntry::forThisProgram());
    mainForm.onClosed = [&instance] {
        // A start from now on waits for this process to end and then loads what the close saved.
        if (instance)
            instance->stopListening();
        QCoreApplication::exit(0);
    };
    if (instance) {
        instance->onText = [&mainForm](const std::string& text) { mainForm.secondStart(text); };
    }

    // A close asked for by the system (a signal, the end of the desktop session) saves like the user's.
    platform::onTerminationSignal([&mainForm] { mainForm.close(); });
    // The session manager asks for the data to be saved at checkpoints and before a logout that may still
    // be cancelled: the clock saves and goes on. Only the session's real end closes it: Qt turns it into a
    // quit, which closes the window the ordinary way.
    QObject::connect(&application, &QGuiApplication::commitDataRequest,
                     [&mainForm](QSessionManager&) { mainForm.saveSettings(); });

    mainForm.start(arguments);
    return application.exec();
}
