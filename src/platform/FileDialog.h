#pragma once

#include <optional>
#include <string>

namespace platform {

struct OpenFileRequest {
    std::string title;
    std::string filterDescription;
    std::string pattern;
    // The file name the dialog starts from: its folder and name, where they exist.
    std::string fileName;
};

// The desktop's modal Open dialog: returns the full path of one existing file, or nothing on Cancel.
class FileDialog {
  public:
    virtual ~FileDialog() = default;
    virtual std::optional<std::string> showOpen(const OpenFileRequest& request) = 0;
};

} // namespace platform
