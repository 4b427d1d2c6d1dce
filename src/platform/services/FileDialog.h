#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

// The window a dialog belongs to, as the form toolkit hands it out (Form::dialogOwner). The application
// passes it on without looking inside, so it needs no widget of its own.
class DialogOwner {
  public:
    DialogOwner() = default;
    explicit DialogOwner(QWidget* window) : m_window(window) {}
    QWidget* window() const { return m_window; }

  private:
    QWidget* m_window = nullptr;
};

struct OpenFileRequest {
    // The window the dialog belongs to: it opens above it and blocks it, on every desktop.
    DialogOwner owner;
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
