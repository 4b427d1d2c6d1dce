#pragma once

#include "Fakes.h"
#include "VirtualTime.h"
#include "alarm/MainForm.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace testing_support {

// A whole main window on real widgets with virtual time, fake services and a private settings file.
class MainFormHarness {
  public:
    explicit MainFormHarness(platform::DateTime start = platform::DateTime::fromFields(2026, 3, 2, 7, 0, 0));
    ~MainFormHarness();

    // Builds the window (if not yet built) and runs its start-up: Load, then the first show.
    app::MainForm& start(const std::string& commandLineText = "");
    // Builds the window without starting it, on the harness's private settings file or on another one
    // (the file of an earlier run, or a path that cannot be used).
    app::MainForm& build();
    app::MainForm& buildOn(const std::string& settingsFile);
    app::MainForm& form() { return *mainForm; }

    platform::Form& window() { return mainForm->form(); }
    std::string caption(const char* label);
    std::string text(const char* field);
    void setText(const char* field, const std::string& text);
    void click(const char* button);
    bool timerEnabled(const char* timer);
    int timerInterval(const char* timer);
    int alarmOn();
    void setAlarmOn(int value);
    // Sets the alarm day, hour and minute as the user would.
    void setAlarm(platform::DateTime moment);

    std::string settingsFile() const;
    // The autostart entry the window keeps, and the program it names.
    std::string autostartFile() const;
    static constexpr const char* Program = "/opt/zorvo/bin/zorvo-alarm-clock";
    // Writes the settings file with exactly these bytes before start.
    void writeSettings(const std::string& bytes);
    std::string readSettings() const;

    VirtualTime time;
    FakeSoundPlayer sound;
    FakeNotificationArea notificationArea;
    FakeWakeLauncher wakeUp;
    FakeSleepInhibitor sleepInhibitor;
    AnsweredFileDialog fileDialog;
    AnsweredMessageBox messageBox;
    std::unique_ptr<app::MainForm> mainForm;
    bool closed = false;

  private:
    QTemporaryDir m_dir;
};

} // namespace testing_support
