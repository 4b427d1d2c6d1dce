#include "platform/services/QtMessageBox.h"

#include <QMessageBox>

namespace platform {

void QtMessageBox::showInformation(const std::string& title, const std::string& text) {
    QString shown = QString::fromStdString(text);
    // Qt breaks lines at LF; a CR would show as a stray glyph.
    shown.replace("\r\n", "\n");
    QMessageBox box(QMessageBox::Information, QString::fromStdString(title), shown, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // The main window stays on top, so the box must too, or the user could not reach it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

} // namespace platform
