/*
 * Shows Qt's Open dialog, kept on top, for one existing file. It starts in the request's folder
 * and preselects its file when they exist, and returns the absolute path chosen or nothing.
 */
#include "platform/QtFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform {

std::optional<std::string> QtFileDialog::showOpen(const OpenFileRequest& request) {
    QFileDialog dialog(nullptr, QString::fromStdString(request.title));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setNameFilter(QString::fromStdString(request.filterDescription));
    // Start where the present sound lives, as far as its folder and name exist here.
    const QFileInfo present(QString::fromStdString(request.fileName));
    // A name whose folder is missing leaves the dialog's own starting folder.
    if (!request.fileName.empty() && present.absoluteDir().exists()) {
        dialog.setDirectory(present.absoluteDir());
        // An existing folder with a missing file only sets the folder.
        if (present.exists())
            dialog.selectFile(present.fileName());
    }
    // Cancel, closing the dialog and an empty selection all give nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath().toStdString();
}

} // namespace platform
