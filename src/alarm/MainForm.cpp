#include "alarm/MainForm.h"

#include "alarm/MainFormDesign.h"
#include "platform/forms/Button.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/Label.h"
#include "platform/forms/MonthCalendar.h"
#include "platform/forms/TextField.h"
#include "platform/forms/Timer.h"
#include "platform/runtime/Diagnostics.h"
#include "platform/services/Clock.h"
#include "platform/sound/SoundPlayer.h"

namespace app {

MainForm::MainForm(Services services, SettingsFile settingsFile, AutostartEntry autostart)
    : m_services(services), m_settingsFile(std::move(settingsFile)), m_autostart(std::move(autostart)),
      m_form(mainFormDesign(), m_services.scheduler),
      m_systemTray(m_services.notificationArea, m_services.scheduler, [this] { restore(); }),
      m_timeNowLabel(m_form.control<platform::Label>(designName("time-now"))),
      m_alarmTimeLabel(m_form.control<platform::Label>(designName("alarm-time"))),
      m_timeLeftLabel(m_form.control<platform::Label>(designName("time-left"))),
      m_countdownLabel(m_form.control<platform::Label>(designName("countdown-left"))),
      m_soundLabel(m_form.control<platform::Label>(designName("sound-name"))),
      m_hourField(m_form.control<platform::TextField>(designName("hour-field"))),
      m_minuteField(m_form.control<platform::TextField>(designName("minute-field"))),
      m_countdownField(m_form.control<platform::TextField>(designName("seconds-field"))),
      m_calendar(m_form.control<platform::MonthCalendar>(designName("calendar"))),
      m_alarmOnBox(m_form.control<platform::CheckBox>(designName("alarm-on"))),
      m_nowButton(m_form.control<platform::Button>(designName("now"))),
      m_ringNowButton(m_form.control<platform::Button>(designName("ring-now"))),
      m_stopButton(m_form.control<platform::Button>(designName("big-stop"))),
      m_startCountdownButton(m_form.control<platform::Button>(designName("start"))),
      m_stopCountdownButton(m_form.control<platform::Button>(designName("countdown-stop"))),
      m_chooseSoundButton(m_form.control<platform::Button>(designName("choose-sound"))),
      m_aboutButton(m_form.control<platform::Button>(designName("about"))),
      m_clockTimer(m_form.control<platform::Timer>(designName("clock-timer"))),
      m_alarmTimer(m_form.control<platform::Timer>(designName("alarm-timer"))),
      m_blinkTimer(m_form.control<platform::Timer>(designName("blink-timer"))),
      m_countdownTimer(m_form.control<platform::Timer>(designName("countdown-timer"))),
      m_alarmWatch(m_services.clock, m_services.scheduler, m_services.wakeUp, m_services.sleepInhibitor) {
    connectHandlers();
    // The blink timer's ticks do nothing until a ring, so it sleeps until then.
    m_blinkTimer.setDormant(true);
}

MainForm::~MainForm() = default;

void MainForm::connectHandlers() {
    m_form.onResize = [this] { windowStateChanged(); };
    m_systemTray.onTrayGone = [this] { trayGone(); };
    m_form.onUnload = [this] { unload(); };
    m_clockTimer.onTimer = [this] { updateClockDisplay(); };
    m_alarmTimer.onTimer = [this] { checkAlarm(); };
    m_blinkTimer.onTimer = [this] { blink(); };
    m_countdownTimer.onTimer = [this] { updateCountdown(); };
    m_alarmWatch.onCheckDue = [this] { checkAlarm(); };
    m_nowButton.onClick = [this] { setAlarmToNow(); };
    m_ringNowButton.onClick = [this] { ring(); };
    m_stopButton.onClick = [this] { stopRinging(); };
    m_startCountdownButton.onClick = [this] { startCountdown(); };
    m_stopCountdownButton.onClick = [this] { stopCountdown(); };
    m_chooseSoundButton.onClick = [this] { chooseSound(); };
    m_aboutButton.onClick = [this] { showAbout(); };
    m_alarmOnBox.onClick = [this] { alarmOnClicked(); };
    m_hourField.onChange = [this] { validateHourOrMinute(m_hourField, 23); };
    m_minuteField.onChange = [this] { validateHourOrMinute(m_minuteField, 59); };
    for (platform::TextField* field : {&m_hourField, &m_minuteField}) {
        field->onGotFocus = [this, field] { selectAll(*field); };
        field->onClick = [this, field] { selectAll(*field); };
    }
    m_countdownField.onChange = [this] { validateCountdownLength(); };
}

void MainForm::start(const std::string& commandLineText) {
    m_commandLineText = commandLineText;
    load();
    watchSettings();
    // The alarm check reads its moment from the alarm-moment caption, so that caption holds the loaded
    // moment before anything can hide the window.
    updateClockDisplay();
    m_form.show();
}

void MainForm::secondStart(const std::string& commandLineText) {
    if (ringForText(commandLineText))
        return;
    restore();
    m_form.stayOnTop();
}

// Any command-line text rings, whatever it says: the one the program started with, or one handed over.
bool MainForm::ringForText(const std::string& commandLineText) {
    if (commandLineText.empty())
        return false;
    ring();
    return true;
}

void MainForm::load() {
    m_form.stayOnTop();
    const SettingsFile::Loaded loaded = m_settingsFile.load(m_services.clock.now());
    for (const std::string& problem : loaded.problems)
        platform::diagnose("settings: " + problem);
    showSettings(loaded.settings);
    ringForText(m_commandLineText);
}

void MainForm::unload() {
    m_systemTray.removeIcon();
    m_systemTray.unload();
    saveSettings();
    keepAutostart();
    m_services.sound.stop();
    m_alarmWatch.close();
    if (onClosed)
        onClosed();
}

// An alarm armed for a moment still ahead starts the clock again at the next login, after a logout or a
// shutdown; otherwise the entry that said so goes. A failure costs one line: the settings are saved first.
void MainForm::keepAutostart() {
    updateClockDisplay();
    const std::optional<platform::DateTime> alarm = platform::parseDateTime(m_alarmTimeLabel.caption());
    const bool waiting =
        m_alarmOnBox.value() != 0 && alarm && platform::secondsBetween(m_services.clock.now(), *alarm) > 0;
    const bool failed = m_autostart.update(waiting) == AutostartEntry::Outcome::Failed;
    if (failed && !m_autostartFailed)
        platform::diagnose("the clock will not start at the next login for the alarm: " +
                           m_autostart.error());
    m_autostartFailed = failed;
}

// A file that could not be read at start is left alone; start-up said so.
// The values count as stored even when the save fails, so that a folder that cannot be written is not
// tried again at every change; the close tries once more.
void MainForm::saveSettings() {
    if (m_saveTimer)
        m_saveTimer->setEnabled(false);
    m_storedSettings = shownSettings();
    const bool failed = !m_settingsFile.save(*m_storedSettings) && !m_settingsFile.leftAlone();
    if (failed && !m_saveFailed)
        platform::diagnose("could not save the settings to " + m_settingsFile.path());
    m_saveFailed = failed;
}

// Each write raises the control's own event as the user's change would: the fields validate what they
// get, and a checked "Alarm On" arms the alarm.
void MainForm::showSettings(const Settings& settings) {
    m_soundLabel.setCaption(settings.soundFile);
    m_countdownField.setText(settings.countdownSeconds);
    m_hourField.setText(settings.hour);
    m_minuteField.setText(settings.minute);
    m_calendar.setValue(settings.alarmDay);
    m_alarmOnBox.setValue(settings.alarmOn);
}

Settings MainForm::shownSettings() const {
    Settings settings;
    settings.soundFile = m_soundLabel.caption();
    settings.countdownSeconds = m_countdownField.text();
    settings.hour = m_hourField.text();
    settings.minute = m_minuteField.text();
    settings.alarmDay = m_calendar.value();
    settings.alarmOn = m_alarmOnBox.value();
    return settings;
}

} // namespace app
