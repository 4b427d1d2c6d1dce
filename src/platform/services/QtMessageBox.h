/*
 * Shows the information box through Qt's QMessageBox, kept above the always-on-top main window.
 */
#pragma once

#include "platform/services/MessageBox.h"

namespace platform {

class QtMessageBox final : public MessageBox {
  public:
    void showInformation(const std::string& title, const std::string& text) override;
};

} // namespace platform
