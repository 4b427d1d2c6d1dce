#include "alarm/MainForm.h"

#include "platform/forms/Label.h"
#include "platform/runtime/Text.h"
#include "platform/services/FileDialog.h"
#include "platform/services/MessageBox.h"

namespace app {

// The user picks the WAV file to ring with; Cancel leaves the present path. A name that the settings
// file cannot hold is refused with a message, so that what rings after a restart is what was chosen.
void MainForm::chooseSound() {
    platform::OpenFileRequest request;
    request.title = "Which Sound?";
    request.owner = m_form.dialogOwner();
    request.filterDescription = "Wave files";
    request.patterns = {"*.wav", "*.WAV", "*.Wav"};
    request.fileName = m_soundLabel.caption();
    const std::optional<std::string> chosen = m_services.fileDialog.showOpen(request);
    if (!chosen)
        return;
    if (const std::string why = SettingsFile::whyNotStorable(*chosen); !why.empty()) {
        m_services.messageBox.showInformation(
            "Which Sound?", "The clock cannot keep the sound \"" + platform::printableText(*chosen) +
                                "\": " + why + ". The sound stays \"" +
                                platform::printableText(request.fileName) + "\".");
        return;
    }
    m_soundLabel.setCaption(*chosen);
    settingsChanged();
}

} // namespace app
