/*
 * Builds an app::MainForm wired to fake services and virtual time, on a settings file and
 * autostart path inside the harness's own temporary directory or on a given settings file. build()
 * creates the form once, on first use, and start() builds if needed before starting it. Tests
 * write settings before start() so that the form reads them. The remaining helpers look controls
 * up by name in window() and drive or read them.
 */
#include "MainFormHarness.h"

#include "platform/forms/Button.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/Label.h"
#include "platform/forms/MonthCalendar.h"
#include "platform/forms/TextField.h"
#include "platform/forms/Timer.h"
#include "platform/runtime/Numbers.h"

#include <fstream>
#include <sstream>

namespace testing_support {

MainFormHarness::MainFormHarness(platform::DateTime start) : time(start) {}

MainFormHarness::~MainFormHarness() = default;

// Reuses an existing form, whereas buildOn always replaces it with a new one.
app::MainForm& MainFormHarness::build() {
    if (!mainForm)
        buildOn(settingsFile());
    return *mainForm;
}

app::MainForm& MainFormHarness::buildOn(const std::string& file) {
    mainForm = std::make_unique<app::MainForm>(
        app::Services{time.clock, time.scheduler, sound, notificationArea, fileDialog, messageBox, wakeUp,
                      sleepInhibitor},
        app::SettingsFile(file), app::AutostartEntry(autostartFile(), Program));
    // Lets a test see that the form closed, without a real window system.
    mainForm->onClosed = [this] { closed = true; };
    return *mainForm;
}

app::MainForm& MainFormHarness::start(const std::string& commandLineText) {
    build().start(commandLineText);
    return *mainForm;
}

std::string MainFormHarness::caption(const char* label) {
    return window().control<platform::Label>(label).caption();
}

std::string MainFormHarness::text(const char* field) {
    return window().control<platform::TextField>(field).text();
}

void MainFormHarness::setText(const char* field, const std::string& text) {
    window().control<platform::TextField>(field).setText(text);
}

void MainFormHarness::click(const char* button) {
    window().control<platform::Button>(button).click();
}

bool MainFormHarness::timerEnabled(const char* timer) {
    return window().control<platform::Timer>(timer).enabled();
}

int MainFormHarness::timerInterval(const char* timer) {
    return window().control<platform::Timer>(timer).interval();
}

int MainFormHarness::alarmOn() {
    return window().control<platform::CheckBox>("AlarmOn").value();
}

void MainFormHarness::setAlarmOn(int value) {
    window().control<platform::CheckBox>("AlarmOn").setValue(value);
}

// Makes three separate edits: the calendar date, then the hour, then the minute, each as
// whole-number text.
void MainFormHarness::setAlarm(platform::DateTime moment) {
    window().control<platform::MonthCalendar>("Calendar1").setValue(moment.date());
    setText("HoursTxt(0)", platform::wholeNumberText(moment.hour()));
    setText("HoursTxt(1)", platform::wholeNumberText(moment.minute()));
}

std::string MainFormHarness::settingsFile() const {
    return m_dir.filePath("AlarmClock.INI").toStdString();
}

std::string MainFormHarness::autostartFile() const {
    return m_dir.filePath("config/autostart/zorvo-alarm-clock.desktop").toStdString();
}

// Binary mode keeps "\r\n" bytes as written, so readSettings can be compared byte for byte.
void MainFormHarness::writeSettings(const std::string& bytes) {
    std::ofstream out(settingsFile(), std::ios::binary);
    out << bytes;
}

std::string MainFormHarness::readSettings() const {
    std::ifstream in(settingsFile(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace testing_support
