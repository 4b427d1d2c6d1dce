// A StatusNotifierItem desktop of our own for the end-to-end cases: the watcher and one host, as KDE
// Plasma, GNOME's AppIndicator extension or waybar provide them, on the session bus that
// DBUS_SESSION_BUS_ADDRESS names (a private one the case starts).
//
//   status-notifier-host watch
//       owns org.kde.StatusNotifierWatcher, serves it at /StatusNotifierWatcher, registers itself as its
//       host (so IsStatusNotifierHostRegistered is true) and prints, one line each, flushed at once:
//         ready                          the names are owned and the watcher answers
//         registered SERVICE PATH        an item called RegisterStatusNotifierItem
//         unregistered SERVICE PATH      the item's service left the bus; a desktop drops its icon then
//       Runs until it is killed.
//   status-notifier-host show
//       prints the properties of every registered item, as a panel reads them to draw it:
//         item SERVICE PATH
//         Id|Title|Status|Category|IconName|ItemIsMenu TEXT
//         ToolTip TITLE                  the tip's title (the text a panel shows under the pointer)
//         IconPixmap WxH...              the sizes of the icon's pictures
//         pixmap WxH shown=N unlike-program-icon=M
//             for each picture: its pixels that are not fully transparent, and those that differ (by more
//             than 2 in any channel) from the program's own icon drawn at that size
//       Exits 1 when no item is registered or an item does not answer.
//   status-notifier-host call METHOD X Y
//       calls METHOD(X, Y) on the one registered item and waits for its answer: Activate is what a panel
//       calls on a left click, ContextMenu on a right click, SecondaryActivate on a middle click. Exits 1
//       unless exactly one item is registered and it answered without an error.

#include "desktop/AppIcon.h"
#include "platform/forms/DrawnIcon.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QImage>
#include <QObject>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString DefaultItemPath = QStringLiteral("/StatusNotifierItem");

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void complain(const QString& line) {
    std::fprintf(stderr, "status-notifier-host: %s\n", line.toUtf8().constData());
}

// An item is known to the watcher as its service followed by its object path, as KDE's watcher lists
// them: ":1.7/StatusNotifierItem".
struct ItemAddress {
    QString service;
    QString path;

    QString text() const { return service + path; }
    static ItemAddress fromText(const QString& text) {
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return {text, DefaultItemPath};
        return {text.left(slash), text.mid(slash)};
    }
};

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

  public:
    explicit Watcher(QDBusConnection connection) : m_connection(std::move(connection)) {
        m_connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                             SLOT(nameOwnerChanged(QString, QString, QString)));
    }

    QStringList registeredItems() const {
        QStringList items;
        for (const ItemAddress& item : m_items)
            items << item.text();
        return items;
    }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

  public slots:
    // The argument is a bus name (the item lives at /StatusNotifierItem) or, as some libraries send it,
    // an object path on the caller's own connection.
    void RegisterStatusNotifierItem(const QString& serviceOrPath) {
        ItemAddress item{serviceOrPath, DefaultItemPath};
        if (serviceOrPath.startsWith(QLatin1Char('/')))
            item = {message().service(), serviceOrPath};
        for (const ItemAddress& known : m_items) {
            if (known.service == item.service && known.path == item.path) {
                say(QStringLiteral("registered %1 %2").arg(item.service, item.path));
                return;
            }
        }
        m_items.push_back(item);
        say(QStringLiteral("registered %1 %2").arg(item.service, item.path));
        emit StatusNotifierItemRegistered(item.text());
        // The item may have left before this call was handled; its NameOwnerChanged was then missed.
        if (!m_connection.interface()->isServiceRegistered(item.service))
            nameOwnerChanged(item.service, item.service, QString());
    }

    void RegisterStatusNotifierHost(const QString& service) { Q_UNUSED(service); }

  signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

  private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner) {
        if (oldOwner.isEmpty() || !newOwner.isEmpty())
            return;
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it->service == name) {
                say(QStringLiteral("unregistered %1 %2").arg(it->service, it->path));
                const QString text = it->text();
                it = m_items.erase(it);
                emit StatusNotifierItemUnregistered(text);
            } else {
                ++it;
            }
        }
    }

  private:
    QDBusConnection m_connection;
    std::vector<ItemAddress> m_items;
};

int watch() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        complain(QStringLiteral("no session bus: %1").arg(bus.lastError().message()));
        return 1;
    }
    auto* watcher = new Watcher(bus);
    if (!bus.registerObject(WatcherPath, watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties)) {
        complain(QStringLiteral("cannot serve %1").arg(WatcherPath));
        return 1;
    }
    // A host takes a name of this form and tells the watcher; being the watcher, it only takes the name.
    const QString host = QStringLiteral("org.kde.StatusNotifierHost-%1").arg(getpid());
    if (!bus.registerService(WatcherService) || !bus.registerService(host)) {
        complain(QStringLiteral("cannot own the watcher's and the host's names: %1")
                     .arg(bus.lastError().message()));
        return 1;
    }
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

QStringList registeredItems(const QDBusConnection& bus, bool& ok) {
    QDBusMessage get = QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << WatcherService << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = bus.call(get);
    ok = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    if (!ok) {
        complain(QStringLiteral("the watcher does not answer: %1").arg(reply.errorMessage()));
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toStringList();
}

struct Picture {
    int width = 0;
    int height = 0;
    QByteArray argb; // ARGB32 in network byte order, as the protocol sends it
};

// a(iiay)
std::vector<Picture> readPictures(const QDBusArgument& argument) {
    std::vector<Picture> pictures;
    argument.beginArray();
    while (!argument.atEnd()) {
        Picture picture;
        argument.beginStructure();
        argument >> picture.width >> picture.height >> picture.argb;
        argument.endStructure();
        pictures.push_back(picture);
    }
    argument.endArray();
    return pictures;
}

// (sa(iiay)ss): icon name, pictures, title, text. Only the title is needed here.
QString readToolTipTitle(const QDBusArgument& argument) {
    QString iconName, title, text;
    argument.beginStructure();
    argument >> iconName;
    readPictures(argument);
    argument >> title >> text;
    argument.endStructure();
    return title;
}

// The picture's pixels that show anything, and those unlike the program's icon at the same size.
void describePicture(const Picture& picture) {
    const qsizetype pixels = qsizetype(picture.width) * picture.height;
    if (picture.width <= 0 || picture.height <= 0 || picture.argb.size() != pixels * 4) {
        say(QStringLiteral("pixmap %1x%2 malformed (%3 bytes)")
                .arg(picture.width)
                .arg(picture.height)
                .arg(picture.argb.size()));
        return;
    }
    const QImage program =
        platform::drawnImage(app::appIcon, picture.width).convertToFormat(QImage::Format_ARGB32);
    const bool comparable = picture.width == picture.height;
    const auto* bytes = reinterpret_cast<const unsigned char*>(picture.argb.constData());
    int shown = 0;
    int unlike = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* p = bytes + (qsizetype(y) * picture.width + x) * 4;
            const int a = p[0], r = p[1], g = p[2], b = p[3];
            if (a != 0)
                ++shown;
            if (!comparable) {
                ++unlike;
                continue;
            }
            const QRgb expected = program.pixel(x, y);
            if (std::abs(a - qAlpha(expected)) > 2 ||
                (a != 0 && (std::abs(r - qRed(expected)) > 2 || std::abs(g - qGreen(expected)) > 2 ||
                            std::abs(b - qBlue(expected)) > 2)))
                ++unlike;
        }
    }
    say(QStringLiteral("pixmap %1x%2 shown=%3 unlike-program-icon=%4")
            .arg(picture.width)
            .arg(picture.height)
            .arg(shown)
            .arg(unlike));
}

int show() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    bool ok = false;
    const QStringList items = registeredItems(bus, ok);
    if (!ok)
        return 1;
    if (items.isEmpty()) {
        complain(QStringLiteral("no item is registered"));
        return 1;
    }
    for (const QString& text : items) {
        const ItemAddress item = ItemAddress::fromText(text);
        say(QStringLiteral("item %1 %2").arg(item.service, item.path));
        QDBusMessage getAll = QDBusMessage::createMethodCall(
            item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("GetAll"));
        getAll << ItemInterface;
        const QDBusMessage reply = bus.call(getAll);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            complain(QStringLiteral("the item %1 does not answer: %2").arg(text, reply.errorMessage()));
            return 1;
        }
        QVariantMap properties;
        reply.arguments().constFirst().value<QDBusArgument>() >> properties;
        for (const char* name : {"Id", "Title", "Status", "Category", "IconName", "ItemIsMenu"})
            say(QStringLiteral("%1 %2").arg(QLatin1String(name),
                                            properties.value(QLatin1String(name)).toString()));
        if (properties.contains(QStringLiteral("ToolTip")))
            say(QStringLiteral("ToolTip %1")
                    .arg(readToolTipTitle(
                        properties.value(QStringLiteral("ToolTip")).value<QDBusArgument>())));
        std::vector<Picture> pictures;
        if (properties.contains(QStringLiteral("IconPixmap")))
            pictures = readPictures(properties.value(QStringLiteral("IconPixmap")).value<QDBusArgument>());
        QStringList sizes;
        for (const Picture& picture : pictures)
            sizes << QStringLiteral("%1x%2").arg(picture.width).arg(picture.height);
        say(QStringLiteral("IconPixmap %1").arg(sizes.join(QLatin1Char(' '))));
        for (const Picture& picture : pictures)
            describePicture(picture);
    }
    return 0;
}

int callItem(const QString& method, int x, int y) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    bool ok = false;
    const QStringList items = registeredItems(bus, ok);
    if (!ok)
        return 1;
    if (items.size() != 1) {
        complain(QStringLiteral("%1 items are registered, expected one").arg(items.size()));
        return 1;
    }
    const ItemAddress item = ItemAddress::fromText(items.constFirst());
    QDBusMessage call = QDBusMessage::createMethodCall(item.service, item.path, ItemInterface, method);
    call << x << y;
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        complain(QStringLiteral("%1 on %2: %3").arg(method, items.constFirst(), reply.errorMessage()));
        return 1;
    }
    say(QStringLiteral("called %1 on %2 %3").arg(method, item.service, item.path));
    return 0;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: status-notifier-host watch | show | call Activate|ContextMenu|SecondaryActivate X Y\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 1 && arguments[0] == QLatin1String("watch"))
        return watch();
    if (arguments.size() == 1 && arguments[0] == QLatin1String("show"))
        return show();
    const QStringList methods{QStringLiteral("Activate"), QStringLiteral("ContextMenu"),
                              QStringLiteral("SecondaryActivate")};
    if (arguments.size() == 4 && arguments[0] == QLatin1String("call") && methods.contains(arguments[1])) {
        bool xOk = false, yOk = false;
        const int x = arguments[2].toInt(&xOk);
        const int y = arguments[3].toInt(&yOk);
        if (xOk && yOk)
            return callItem(arguments[1], x, y);
    }
    return usage();
}

#include "StatusNotifierHost.moc"
