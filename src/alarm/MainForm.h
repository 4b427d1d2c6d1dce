#pragma once

#include "alarm/Services.h"
#include "platform/Form.h"

#include <functional>
#include <memory>
#include <string>

namespace app {

class SystemTray;

// The alarm clock's one visible window. The controls are the data model: the handlers below read and
// write them by name, and the two form-level variables hold the ringing state and the countdown's end.
class MainForm {
  public:
    explicit MainForm(Services services);
    ~MainForm();
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // Load, then the first show. Any non-empty command-line text rings once the settings are loaded.
    void start(const std::string& commandLineText);
    // Closes the window as the user would.
    void close() { m_form.close(); }

    // Brings the window back, keeps it on top, blinks it and loops the sound until the large "Stop".
    void Ring();

    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void ClockUpdater_Timer();
    void NowBtn_Click();
    void AlarmOn_Click();
    void AlarmTimer_Timer();
    void asdgf_Click();
    void Command1_Click();
    void FlashTimer_Timer();
    void Command2_Click();
    void Command3_Click();
    void StopWatchTimer_Timer();
    void HoursTxt_Change(int index);
    void HoursTxt_GotFocus(int index);
    void HoursTxt_Click(int index);
    void StopTimeTxt_Change();
    void ChooseSound_Click();
    void Command4_Click();

    platform::Form& form() { return m_form; }
    const Services& services() const { return m_services; }
    SystemTray& systemTray() { return *m_systemTray; }
    bool ringing() const { return Ringing; }
    double endTime() const { return EndTime; }

    // Runs after the window has unloaded; the program ends there.
    std::function<void()> onClosed;

  private:
    void connectHandlers();

    Services m_services;
    platform::Form m_form;
    std::unique_ptr<SystemTray> m_systemTray;
    std::string m_commandLineText;
    bool Ringing = false;
    // A reading of the elapsed-seconds clock: the moment the countdown ends.
    double EndTime = 0;
};

} // namespace app
