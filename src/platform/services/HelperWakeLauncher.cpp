#include "platform/services/HelperWakeLauncher.h"

#include "platform/runtime/Diagnostics.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#ifndef ALARM_WAKE_HELPER_INSTALL_DIR
#error "ALARM_WAKE_HELPER_INSTALL_DIR is not set"
#endif

namespace platform {

namespace {

// The helper's exit status when it lacks CAP_WAKE_ALARM; every later try would end the same way.
constexpr int HelperHasNoRight = 3;
// The last second of the year 9999, the latest moment the helper takes.
constexpr std::int64_t LatestMoment = 253402300799;
// A helper that ended before its time is started again after a second, then each time twice as long, up
// to a minute: a helper killed by mistake is back at once, one that fails again and again costs little.
constexpr int FirstRestartMs = 1000;
constexpr int LongestRestartMs = 60000;

std::string firstLine(const QByteArray& text) {
    const QByteArray line = text.left(text.indexOf('\n')).trimmed();
    return line.left(300).toStdString();
}

} // namespace

std::string HelperWakeLauncher::helperOfProgram() {
    namespace fs = std::filesystem;
    constexpr const char* HelperFile = "zorvo-alarm-clock-wake";
    std::error_code error;
    // The kernel's word for the file this process runs, so that neither PATH nor the environment can pick
    // the program that gets the right to wake the computer.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return {};
    const fs::path directory = program.parent_path();
    const fs::path beside = directory / HelperFile;
    if (::access(beside.c_str(), F_OK) == 0)
        return beside.string();
    return (directory / ALARM_WAKE_HELPER_INSTALL_DIR / HelperFile).lexically_normal().string();
}

HelperWakeLauncher::HelperWakeLauncher(std::string helperPath)
    : m_helperPath(std::move(helperPath)), m_processes(std::make_unique<QObject>()),
      m_restart(std::make_unique<QTimer>()), m_restartDelayMs(FirstRestartMs) {
    m_restart->setSingleShot(true);
    QObject::connect(m_restart.get(), &QTimer::timeout, m_restart.get(), [this] {
        if (m_moment && !m_helper)
            startHelper();
    });
}

HelperWakeLauncher::~HelperWakeLauncher() {
    m_restart.reset();
    m_helper = nullptr;
    for (QProcess* process : m_processes->findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        // Nothing may call back into this object from here on.
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(1000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

void HelperWakeLauncher::arm(std::chrono::sys_seconds moment) {
    if (m_moment == moment)
        return;
    stopHelper();
    m_moment = moment;
    m_restartDelayMs = FirstRestartMs;
    startHelper();
}

void HelperWakeLauncher::startHelper() {
    const std::int64_t seconds = m_moment->time_since_epoch().count();
    if (m_gaveUp || seconds < 0 || seconds > LatestMoment)
        return;
    if (m_helperPath.empty()) {
        // A bare name would have QProcess search PATH for the program that gets the right.
        m_gaveUp = true;
        report("the computer will not wake from suspend for the alarm: cannot find zorvo-alarm-clock-wake: "
               "/proc/self/exe cannot be read");
        return;
    }

    auto* helper = new QProcess(m_processes.get());
    helper->setProgram(QString::fromStdString(m_helperPath));
    helper->setArguments({QString::number(seconds)});
    helper->setStandardInputFile(QProcess::nullDevice());
    helper->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(helper, &QProcess::finished, helper, [this, helper] { helperEnded(helper); });
    QObject::connect(helper, &QProcess::errorOccurred, helper, [this, helper](QProcess::ProcessError error) {
        // Every other error also ends in `finished`.
        if (error == QProcess::FailedToStart)
            helperEnded(helper);
    });
    m_helper = helper;
    helper->start();
}

void HelperWakeLauncher::disarm() {
    m_restart->stop();
    stopHelper();
    m_moment.reset();
}

// The helper is asked to end and goes away once it has; its end is no news.
void HelperWakeLauncher::stopHelper() {
    m_restart->stop();
    QProcess* helper = std::exchange(m_helper, nullptr);
    if (!helper)
        return;
    if (helper->state() == QProcess::NotRunning)
        helper->deleteLater();
    else
        helper->terminate();
}

void HelperWakeLauncher::helperEnded(QProcess* helper) {
    helper->deleteLater();
    if (helper != m_helper)
        return;
    m_helper = nullptr;

    if (helper->error() == QProcess::FailedToStart) {
        m_gaveUp = true;
        report("the computer will not wake from suspend for the alarm: cannot start " + m_helperPath + ": " +
               helper->errorString().toStdString());
        return;
    }
    const bool exited = helper->exitStatus() == QProcess::NormalExit;
    // Status 0: the wake-up time came and the timer is spent. The moment stays, so the same moment again
    // does not start a helper whose wake-up is already past.
    if (exited && helper->exitCode() == 0) {
        if (onWakeUp)
            onWakeUp();
        return;
    }
    const std::string said = firstLine(helper->readAllStandardError());
    const std::string problem =
        !said.empty() ? said
        : exited      ? m_helperPath + " ended with status " + std::to_string(helper->exitCode())
                      : m_helperPath + " was ended from outside";
    if (exited && helper->exitCode() == HelperHasNoRight) {
        m_gaveUp = true;
        report("the computer will not wake from suspend for the alarm: " + problem);
        return;
    }
    if (!m_moment)
        return;
    report("the computer's wake-up for the alarm stopped: " + problem +
           "; it is set again while the alarm is armed");
    m_restart->start(m_restartDelayMs);
    m_restartDelayMs = std::min(LongestRestartMs, m_restartDelayMs * 2);
}

void HelperWakeLauncher::report(const std::string& line) {
    if (std::exchange(m_reported, true))
        return;
    diagnose(line);
}

} // namespace platform
