/*
 * Puts the program's icon in the notification area through QSystemTrayIcon, creating the icon on
 * the first add and keeping it from then on. Each activation of the icon is turned into a
 * TrayMessage and passed to onMessage. While the icon is shown, a one-second timer checks whether
 * the notification area is still available; once it is gone, the icon is hidden and onGone is
 * called. remove hides the icon and stops the timer rather than destroying either.
 */
#include "platform/services/QtNotificationArea.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include <utility>

namespace platform {

QtNotificationArea::QtNotificationArea(QIcon picture) : m_picture(std::move(picture)) {}

QtNotificationArea::~QtNotificationArea() = default;

bool QtNotificationArea::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtNotificationArea::add(const std::string& tip) {
    if (!available())
        return false;
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>(m_picture);
        QObject::connect(m_icon.get(), &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             // Unknown reaches onMessage as PointerMoved.
                             TrayMessage message = TrayMessage::PointerMoved;
                             switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 message = TrayMessage::LeftPress;
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 message = TrayMessage::LeftDoubleClick;
                                 break;
                             case QSystemTrayIcon::Context:
                                 message = TrayMessage::RightPress;
                                 break;
                             case QSystemTrayIcon::MiddleClick:
                                 message = TrayMessage::MiddlePress;
                                 break;
                             case QSystemTrayIcon::Unknown:
                                 break;
                             }
                             if (onMessage)
                                 onMessage(message);
                         });
    }
    m_icon->setToolTip(QString::fromStdString(tip));
    m_icon->show();
    // The desktop can refuse the icon, so show() may leave it hidden; then add reports failure and
    // the watch timer is not started.
    if (!m_icon->isVisible())
        return false;
    if (!m_watch) {
        m_watch = std::make_unique<QTimer>();
        m_watch->setInterval(1000);
        QObject::connect(m_watch.get(), &QTimer::timeout, [this] { checkStillThere(); });
    }
    // Started on each successful add, so an add after a remove watches again.
    m_watch->start();
    return true;
}

void QtNotificationArea::remove() {
    if (m_watch)
        m_watch->stop();
    // Hidden, not deleted: a press on the icon removes it from inside the icon's own signal.
    if (m_icon)
        m_icon->hide();
}

void QtNotificationArea::checkStillThere() {
    // Once the icon is hidden some other way, the timer stops itself instead of polling for
    // nothing.
    if (!shown()) {
        m_watch->stop();
        return;
    }
    if (available())
        return;
    remove();
    if (onGone)
        onGone();
}

bool QtNotificationArea::shown() const {
    return m_icon && m_icon->isVisible();
}

} // namespace platform
