#include "alarm/MainForm.h"

#include "alarm/MainFormDesign.h"
#include "alarm/StayOnTop.h"
#include "alarm/TimeLeftText.h"
#include "alarm/ValidNumber.h"
#include "desktop/SystemTray.h"
#include "platform/Button.h"
#include "platform/CheckBox.h"
#include "platform/Clock.h"
#include "platform/Label.h"
#include "platform/MonthCalendar.h"
#include "platform/Numbers.h"
#include "platform/SoundPlayer.h"
#include "platform/TextField.h"
#include "platform/Timer.h"
#include "settings/Settings.h"

#include <cassert>
#include <cmath>

namespace app {

using platform::DateTime;
using platform::dateTimeText;
using platform::parseDateTime;

namespace {

const char* hoursName(int index) {
    return index == 0 ? "HoursTxt(0)" : "HoursTxt(1)";
}

// The fields keep themselves valid, so their strict number always exists; 0 guards the impossible case.
double fieldNumber(const std::string& text) {
    const std::optional<double> number = platform::strictNumber(text);
    assert(number);
    return number.value_or(0);
}

} // namespace

MainForm::MainForm(Services services)
    : m_services(std::move(services)), m_form(mainFormDesign(), m_services.scheduler),
      m_systemTray(std::make_unique<SystemTray>(*this)) {
    connectHandlers();
    // The blink timer's ticks do nothing until a ring, so it sleeps until then.
    m_form.timer("FlashTimer").setDormant(true);
}

MainForm::~MainForm() = default;

void MainForm::connectHandlers() {
    m_form.onResize = [this] { Form_Resize(); };
    m_form.onUnload = [this] { Form_Unload(); };
    m_form.timer("ClockUpdater").onTimer = [this] { ClockUpdater_Timer(); };
    m_form.timer("AlarmTimer").onTimer = [this] { AlarmTimer_Timer(); };
    m_form.timer("FlashTimer").onTimer = [this] { FlashTimer_Timer(); };
    m_form.timer("StopWatchTimer").onTimer = [this] { StopWatchTimer_Timer(); };
    m_form.button("NowBtn").onClick = [this] { NowBtn_Click(); };
    m_form.button("asdgf").onClick = [this] { asdgf_Click(); };
    m_form.button("Command1").onClick = [this] { Command1_Click(); };
    m_form.button("Command2").onClick = [this] { Command2_Click(); };
    m_form.button("Command3").onClick = [this] { Command3_Click(); };
    m_form.button("ChooseSound").onClick = [this] { ChooseSound_Click(); };
    m_form.button("Command4").onClick = [this] { Command4_Click(); };
    m_form.checkBox("AlarmOn").onClick = [this] { AlarmOn_Click(); };
    for (int index : {0, 1}) {
        platform::TextField& field = m_form.textField(hoursName(index));
        field.onChange = [this, index] { HoursTxt_Change(index); };
        field.onGotFocus = [this, index] { HoursTxt_GotFocus(index); };
        field.onClick = [this, index] { HoursTxt_Click(index); };
    }
    m_form.textField("StopTimeTxt").onChange = [this] { StopTimeTxt_Change(); };
}

void MainForm::start(const std::string& commandLineText) {
    m_commandLineText = commandLineText;
    Form_Load();
    m_form.show();
}

void MainForm::Form_Load() {
    StayOnTop(m_form);
    LoadSettings(*this);
    if (!m_commandLineText.empty())
        Ring();
}

void MainForm::Form_Unload() {
    m_systemTray->Finish();
    m_systemTray->Unload();
    SaveSettings(*this);
    m_services.sound.stop(m_form.label("SoundLbl").caption());
    if (onClosed)
        onClosed();
}

// The clock display: the present moment, the alarm moment composed from the calendar day, the hour and
// the minute, and the time left until it.
void MainForm::ClockUpdater_Timer() {
    platform::Label& timeNow = m_form.label("TimeNow");
    platform::Label& alarmTime = m_form.label("AlarmTime");
    timeNow.setCaption(dateTimeText(m_services.clock.now()));
    const std::string minuteText = m_form.textField("HoursTxt(1)").text();
    const std::string hourText = m_form.textField("HoursTxt(0)").text();
    const DateTime day = m_form.calendar("Calendar1").value();
    const DateTime alarm = day.addHours(static_cast<int64_t>(fieldNumber(hourText)))
                               .addMinutes(static_cast<int64_t>(fieldNumber(minuteText)));
    alarmTime.setCaption(dateTimeText(alarm));
    // The captions are read back, so the time left is exactly what the two captions show.
    const std::optional<DateTime> shownNow = parseDateTime(timeNow.caption());
    const std::optional<DateTime> shownAlarm = parseDateTime(alarmTime.caption());
    assert(shownNow && shownAlarm);
    if (shownNow && shownAlarm)
        m_form.label("DifferenceLbl")
            .setCaption(timeLeftText(platform::secondsBetween(*shownNow, *shownAlarm)));
}

void MainForm::NowBtn_Click() {
    platform::Clock& clock = m_services.clock;
    m_form.textField("HoursTxt(0)").setText(platform::wholeNumberText(clock.now().hour()));
    m_form.textField("HoursTxt(1)").setText(platform::wholeNumberText(clock.now().minute()));
    platform::MonthCalendar& calendar = m_form.calendar("Calendar1");
    calendar.setMonth(clock.now().month());
    calendar.setYear(clock.now().year());
    calendar.setDay(clock.now().day());
}

void MainForm::AlarmOn_Click() {
    m_form.timer("AlarmTimer").setEnabled(m_form.checkBox("AlarmOn").value() != 0);
}

// Rings once when the alarm moment has passed by 1 to 59 whole seconds, then disarms.
void MainForm::AlarmTimer_Timer() {
    const DateTime now = m_services.clock.now();
    const std::optional<DateTime> alarm = parseDateTime(m_form.label("AlarmTime").caption());
    if (!alarm)
        return;
    const int64_t span = platform::secondsBetween(now, *alarm);
    if (span < 0 && span > -60) {
        Ring();
        m_form.checkBox("AlarmOn").setValue(0);
        m_form.timer("AlarmTimer").setEnabled(false);
    }
}

void MainForm::Ring() {
    m_form.setWindowState(platform::Form::Normal);
    StayOnTop(m_form);
    Ringing = true;
    m_form.timer("FlashTimer").setEnabled(true);
    m_form.timer("FlashTimer").setDormant(false);
    m_services.sound.playLooping(m_form.label("SoundLbl").caption());
}

void MainForm::asdgf_Click() {
    Ring();
}

void MainForm::Command1_Click() {
    Ringing = false;
    m_form.timer("FlashTimer").setEnabled(false);
    m_form.timer("FlashTimer").setDormant(true);
    m_services.sound.stop(m_form.label("SoundLbl").caption());
}

void MainForm::FlashTimer_Timer() {
    if (Ringing)
        m_form.setVisible(!m_form.visible());
}

namespace {

// The time left cut down to a tenth of a second, toward minus infinity.
double shownTimeLeft(double endTime, double now) {
    return std::floor((endTime - now) * 10) / 10;
}

} // namespace

void MainForm::Command2_Click() {
    const double length = fieldNumber(m_form.textField("StopTimeTxt").text());
    EndTime = m_services.clock.elapsedSeconds() + length;
    m_form.timer("StopWatchTimer").setEnabled(true);
    m_form.button("Command3").setEnabled(true);
}

void MainForm::StopWatchTimer_Timer() {
    platform::Label& counter = m_form.label("TimeLeftCounter");
    counter.setCaption("Time left: " +
                       platform::doubleText(shownTimeLeft(EndTime, m_services.clock.elapsedSeconds())));
    if (EndTime - m_services.clock.elapsedSeconds() < 0) {
        Ring();
        m_form.timer("StopWatchTimer").setEnabled(false);
        m_form.button("Command3").setEnabled(false);
        counter.setCaption("Time left: 0");
    }
}

void MainForm::Command3_Click() {
    const double left = shownTimeLeft(EndTime, m_services.clock.elapsedSeconds());
    m_form.textField("StopTimeTxt").setText(platform::doubleText(left));
    m_form.timer("StopWatchTimer").setEnabled(false);
    m_form.button("Command3").setEnabled(false);
}

void MainForm::HoursTxt_Change(int index) {
    platform::TextField& field = m_form.textField(hoursName(index));
    const std::string text = field.text();
    const DateTime now = m_services.clock.now();
    const double fallback = index == 0 ? now.hour() : now.minute();
    const double highest = index == 0 ? 23 : 59;
    field.setText(platform::singleText(ValidNumber(text, fallback, 0, highest, true)));
}

void MainForm::HoursTxt_GotFocus(int index) {
    platform::TextField& field = m_form.textField(hoursName(index));
    field.setSelection(0, static_cast<int>(field.text().size()));
}

void MainForm::HoursTxt_Click(int index) {
    HoursTxt_GotFocus(index);
}

void MainForm::StopTimeTxt_Change() {
    platform::TextField& field = m_form.textField("StopTimeTxt");
    const std::string text = field.text();
    field.setText(platform::singleText(ValidNumber(text, 30, 0, 100000, false)));
}

} // namespace app
