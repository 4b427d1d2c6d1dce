#pragma once

#include "alarm/AlarmWatch.h"
#include "alarm/Services.h"
#include "desktop/AutostartEntry.h"
#include "desktop/SystemTray.h"
#include "platform/forms/Form.h"
#include "settings/SettingsFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform {
class Button;
class CheckBox;
class Label;
class MonthCalendar;
class TextField;
class Timer;
} // namespace platform

namespace app {

// The alarm clock's one visible window. The controls are the data model: the alarm moment lives in the
// alarm-time caption, the armed state in the "Alarm On" box, the sound name in the sound caption. Beside
// them the window keeps whether it rings and when the countdown ends.
//
// The handlers are defined in the files named after what they serve: ClockDisplay, AlarmCheck, Ringing,
// Countdown, NumberFields, Minimising, SoundChoice and About; start-up and close are here.
class MainForm {
  public:
    // `autostart` is the entry that starts the clock at the next login while an alarm waits.
    MainForm(Services services, SettingsFile settingsFile, AutostartEntry autostart);
    ~MainForm();
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // Load, then the first show. Any non-empty command-line text rings once the settings are loaded.
    void start(const std::string& commandLineText);
    // A later start of the program for this clock's settings file handed over its command-line text: any
    // text rings, as at start-up; none brings the window back, in its normal state and on top.
    void secondStart(const std::string& commandLineText);
    // Closes the window as the user would.
    void close() { m_form.close(); }

    // Brings the window back, keeps it on top, blinks it and loops the sound until the large "Stop".
    void ring();
    // Brings the window back from the notification area or the task bar, in its normal state.
    void restore();
    // Stores the values the window shows in the settings file, as the close does, and goes on running.
    void saveSettings();

    platform::Form& form() { return m_form; }
    SystemTray& systemTray() { return m_systemTray; }
    bool ringing() const { return m_ringing; }

    // Runs after the window has unloaded; the program ends there.
    std::function<void()> onClosed;

  private:
    void connectHandlers();

    // Start-up and close.
    bool ringForText(const std::string& commandLineText);
    void load();
    void unload();
    void keepAutostart();
    void showSettings(const Settings& settings);
    Settings shownSettings() const;

    // The clock display.
    void updateClockDisplay();
    void setAlarmToNow();

    // The alarm check.
    void alarmOnClicked();
    void checkAlarm();
    void prepareSound(platform::DateTime moment);
    void cancelPreparedSound();

    // Ringing.
    void stopRinging();
    void blink();
    void setBlinking(bool blinking);

    // The countdown.
    void startCountdown();
    void stopCountdown();
    void updateCountdown();

    // The number fields.
    void validateHourOrMinute(platform::TextField& field, int highest);
    void validateCountdownLength();
    void selectAll(platform::TextField& field);

    // Minimising to the notification area.
    void windowStateChanged();
    void trayGone();

    void chooseSound();
    void showAbout();

    // Saving soon after each change.
    void watchSettings();
    void settingsChanged();
    void saveChangedSettings();

    Services m_services;
    SettingsFile m_settingsFile;
    AutostartEntry m_autostart;
    platform::Form m_form;
    SystemTray m_systemTray;

    // The controls, bound once by their names in the design.
    platform::Label& m_timeNowLabel;
    platform::Label& m_alarmTimeLabel;
    platform::Label& m_timeLeftLabel;
    platform::Label& m_countdownLabel;
    platform::Label& m_soundLabel;
    platform::TextField& m_hourField;
    platform::TextField& m_minuteField;
    platform::TextField& m_countdownField;
    platform::MonthCalendar& m_calendar;
    platform::CheckBox& m_alarmOnBox;
    platform::Button& m_nowButton;
    platform::Button& m_ringNowButton;
    platform::Button& m_stopButton;
    platform::Button& m_startCountdownButton;
    platform::Button& m_stopCountdownButton;
    platform::Button& m_chooseSoundButton;
    platform::Button& m_aboutButton;
    platform::Timer& m_clockTimer;
    platform::Timer& m_alarmTimer;
    platform::Timer& m_blinkTimer;
    platform::Timer& m_countdownTimer;
    // The night's rules: the arming, the computer's wake-up and the locks that keep it awake.
    AlarmWatch m_alarmWatch;
    // The ring the sound player was told of ahead: when it comes, and its sound.
    std::optional<std::pair<platform::DateTime, std::string>> m_preparedRing;

    std::string m_commandLineText;
    bool m_ringing = false;
    // A reading of the elapsed-seconds clock: the moment the countdown ends.
    double m_countdownEnd = 0;
    // The settings as last stored (or loaded), and the timer that saves a change soon after it.
    std::optional<Settings> m_storedSettings;
    std::unique_ptr<platform::Timer> m_saveTimer;
    // Whether the last save, or the last update of the autostart entry, failed: a failure is said once.
    bool m_saveFailed = false;
    bool m_autostartFailed = false;
};

} // namespace app
