#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

struct OpenFileRequest {
    // The window the dialog belongs to: it opens above it and blocks it, on every desktop.
    QWidget* owner = nullptr;
    std::string title;
    std::string filterDescription;
    // File-name patterns, matched with case as written; list each spelling that should show.
    std::vector<std::string> patterns;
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
