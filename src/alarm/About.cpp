#include "alarm/MainForm.h"

#include "desktop/AboutText.h"
#include "platform/services/MessageBox.h"

namespace app {

// The main window steps aside while the box is open and comes back, in its normal state, after it.
void MainForm::showAbout() {
    const std::string text = aboutText(ALARM_VERSION_MAJOR, ALARM_VERSION_MINOR, ALARM_VERSION_PATCH);
    m_form.hide();
    m_services.messageBox.showInformation("Zorvo's Alarm Clock", text);
    m_form.show();
}

} // namespace app
