#pragma once

#include <string>

namespace platform {

// The desktop's modal message box with the information icon and one OK button, brought to the front.
// Returns when the user closes it.
class MessageBox {
  public:
    virtual ~MessageBox() = default;
    virtual void showInformation(const std::string& title, const std::string& text) = 0;
};

} // namespace platform
