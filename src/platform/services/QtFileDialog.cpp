#include "platform/services/QtFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace platform {

std::optional<std::string> QtFileDialog::showOpen(const OpenFileRequest& request) {
    // Without a parent, the desktop's own dialogs (GTK, the portal) ignore the stay-on-top flag and open
    // under an always-on-top owner, which they then block.
    QFileDialog dialog(request.owner.window(), QString::fromStdString(request.title));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    QStringList patterns;
    for (const std::string& pattern : request.patterns)
        patterns << QString::fromStdString(pattern);
    dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(QString::fromStdString(request.filterDescription),
                                                       patterns.join(QLatin1Char(' '))));
    // Start in the present sound's folder where it exists here; the name field shows the present name
    // (the whole path when its folder is not here), whether or not the file exists.
    const QFileInfo present(QString::fromStdString(request.fileName));
    if (!request.fileName.empty()) {
        if (present.absoluteDir().exists()) {
            dialog.setDirectory(present.absoluteDir());
            dialog.selectFile(present.fileName());
        } else {
            const QString whole = QString::fromStdString(request.fileName);
            dialog.selectFile(whole);
            // selectFile shortens a path that begins with the folder the dialog shows (the folder used
            // last, or the working folder), which would leave a name that no longer says where the file was.
            if (auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                nameField->setText(whole);
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath().toStdString();
}

} // namespace platform
