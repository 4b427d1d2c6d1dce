#include "alarm/MainForm.h"

#include "platform/forms/Label.h"
#include "platform/services/FileDialog.h"

namespace app {

// The user picks the WAV file to ring with; Cancel leaves the present path.
void MainForm::chooseSound() {
    platform::OpenFileRequest request;
    request.title = "Which Sound?";
    request.owner = m_form.widget();
    request.filterDescription = "Wave files";
    request.patterns = {"*.wav", "*.WAV", "*.Wav"};
    request.fileName = m_soundLabel.caption();
    const std::optional<std::string> chosen = m_services.fileDialog.showOpen(request);
    m_soundLabel.setCaption(chosen.value_or(request.fileName));
}

} // namespace app
