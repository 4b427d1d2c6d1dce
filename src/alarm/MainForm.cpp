#include "alarm/MainForm.h"

#include "alarm/MainFormDesign.h"
#include "platform/Button.h"
#include "platform/CheckBox.h"
#include "platform/Clock.h"
#include "platform/Label.h"
#include "platform/MonthCalendar.h"
#include "platform/SleepInhibitor.h"
#include "platform/SoundPlayer.h"
#include "platform/TextField.h"
#include "platform/Timer.h"
#include "platform/WakeLauncher.h"

#include <cstdio>

namespace app {

MainForm::MainForm(Services services, SettingsFile settingsFile)
    : m_services(services), m_settingsFile(std::move(settingsFile)),
      m_form(mainFormDesign(), m_services.scheduler),
      m_systemTray(m_services.notificationArea, m_services.scheduler, [this] { restore(); }),
      m_timeNowLabel(m_form.label("TimeNow")), m_alarmTimeLabel(m_form.label("AlarmTime")),
      m_timeLeftLabel(m_form.label("DifferenceLbl")), m_countdownLabel(m_form.label("TimeLeftCounter")),
      m_soundLabel(m_form.label("SoundLbl")), m_hourField(m_form.textField("HoursTxt(0)")),
      m_minuteField(m_form.textField("HoursTxt(1)")), m_countdownField(m_form.textField("StopTimeTxt")),
      m_calendar(m_form.calendar("Calendar1")), m_alarmOnBox(m_form.checkBox("AlarmOn")),
      m_nowButton(m_form.button("NowBtn")), m_ringNowButton(m_form.button("asdgf")),
      m_stopButton(m_form.button("Command1")), m_startCountdownButton(m_form.button("Command2")),
      m_stopCountdownButton(m_form.button("Command3")), m_chooseSoundButton(m_form.button("ChooseSound")),
      m_aboutButton(m_form.button("Command4")), m_clockTimer(m_form.timer("ClockUpdater")),
      m_alarmTimer(m_form.timer("AlarmTimer")), m_blinkTimer(m_form.timer("FlashTimer")),
      m_countdownTimer(m_form.timer("StopWatchTimer")) {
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
    // The alarm check reads its moment from the alarm-moment caption, so that caption holds the loaded
    // moment before anything can hide the window.
    updateClockDisplay();
    m_form.show();
}

void MainForm::load() {
    m_form.stayOnTop();
    const SettingsFile::Loaded loaded = m_settingsFile.load(m_services.clock.now());
    for (const std::string& problem : loaded.problems)
        std::fprintf(stderr, "zorvo-alarm-clock: settings: %s\n", problem.c_str());
    showSettings(loaded.settings);
    if (!m_commandLineText.empty())
        ring();
}

void MainForm::unload() {
    m_systemTray.removeIcon();
    m_systemTray.unload();
    saveSettings();
    m_services.sound.stop();
    m_services.sleepInhibitor.release();
    m_services.wakeUp.disarm();
    if (onClosed)
        onClosed();
}

void MainForm::saveSettings() {
    if (!m_settingsFile.save(shownSettings()))
        std::fprintf(stderr, "zorvo-alarm-clock: could not save the settings to %s\n",
                     m_settingsFile.path().c_str());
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
