#include "alarm/MainForm.h"
#include "platform/FileDialog.h"
#include "platform/Label.h"

namespace app {

// The user picks the WAV file to ring with; Cancel leaves the present path.
void MainForm::ChooseSound_Click() {
    platform::Label& sound = m_form.label("SoundLbl");
    platform::OpenFileRequest request;
    request.title = "Which Sound?";
    request.filterDescription = "Wave files (*.wav)";
    request.pattern = "*.wav";
    request.fileName = sound.caption();
    const std::optional<std::string> chosen = m_services.fileDialog.showOpen(request);
    sound.setCaption(chosen.value_or(request.fileName));
}

} // namespace app
