#include "alarm/MainForm.h"

#include "platform/forms/CheckBox.h"
#include "platform/forms/TextField.h"
#include "platform/forms/Timer.h"

namespace app {

namespace {

// Long enough for a burst of keystrokes or clicks to end in one save, short enough that a display that
// dies right after a change (the X server or Xwayland crashing ends the program at once) costs nothing.
constexpr int SaveDelayMs = 500;

// Runs `then` after whatever the handler did before.
void alsoRun(std::function<void()>& handler, std::function<void()> then) {
    handler = [before = std::move(handler), then = std::move(then)] {
        if (before)
            before();
        then();
    };
}

} // namespace

// What the user sets is kept on disk soon after each change, and the autostart entry with it, as the
// close would keep them: a lost display ends the program without a close. Starts after the load, whose
// writes to the controls change nothing that the file does not already say.
void MainForm::watchSettings() {
    m_storedSettings = shownSettings();
    m_saveTimer = std::make_unique<platform::Timer>(m_services.scheduler, SaveDelayMs, false);
    m_saveTimer->onTimer = [this] { saveChangedSettings(); };
    for (platform::TextField* field : {&m_hourField, &m_minuteField, &m_countdownField})
        alsoRun(field->onChange, [this] { settingsChanged(); });
    alsoRun(m_alarmOnBox.onClick, [this] { settingsChanged(); });
}

// A burst of changes is saved once, at most SaveDelayMs after its first change.
void MainForm::settingsChanged() {
    if (m_saveTimer && !m_saveTimer->enabled())
        m_saveTimer->setEnabled(true);
}

void MainForm::saveChangedSettings() {
    m_saveTimer->setEnabled(false);
    if (m_storedSettings && shownSettings() == *m_storedSettings)
        return;
    saveSettings();
    keepAutostart();
}

} // namespace app
