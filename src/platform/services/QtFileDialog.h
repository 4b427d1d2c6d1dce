#pragma once

#include "platform/services/FileDialog.h"

namespace platform {

// Qt's own Open dialog, kept above the always-on-top main window.
class QtFileDialog final : public FileDialog {
  public:
    std::optional<std::string> showOpen(const OpenFileRequest& request) override;
};

} // namespace platform
