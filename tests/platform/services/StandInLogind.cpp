// A stand-in for logind's inhibitor locks on a private bus, for the tests of the sleep inhibitor.
//
//   stand-in-logind BUS_ADDRESS [--refuse | --answer-when-told | --busy N]
//
// Owns org.freedesktop.login1 and serves org.freedesktop.login1.Manager.Inhibit as logind does: the answer
// is the writing end of a pipe, and the lock lasts until every copy of it is closed. It prints, one line
// each, flushed at once:
//   ready                                   the name is owned and the object is there
//   inhibit WHAT|WHO|WHY|MODE pipe:[INODE]  a call, with the pipe the lock is (as /proc/PID/fd shows it)
//   closed pipe:[INODE]                     every copy of that lock has been closed
// With --refuse every call is answered with an AccessDenied error; with --busy N the first N calls are
// answered with logind's OperationInProgress, as while it finishes a resume. With --answer-when-told the
// answers wait until a line arrives on standard input. A line "prepare-for-sleep true" or "prepare-for-sleep
// false" on standard input sends logind's PrepareForSleep signal with that argument, as before a suspend and
// after the wake; it prints
//   signalled PrepareForSleep ARGUMENT
// The Manager's LidClosed property is false until a line "lid shut" arrives, and false again after "lid
// open"; each such line prints "lid shut" or "lid open".

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Manager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_PROPERTY(bool LidClosed READ lidClosed)

  public:
    Manager(bool refuse, bool answerWhenTold, int busy)
        : m_refuse(refuse), m_answerWhenTold(answerWhenTold), m_busy(busy) {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, [this, input] {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            m_input.append(buffer, static_cast<int>(got));
            for (qsizetype end = m_input.indexOf('\n'); end >= 0; end = m_input.indexOf('\n')) {
                const QByteArray line = m_input.left(end).trimmed();
                m_input.remove(0, end + 1);
                obey(line);
            }
        });
    }

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            sendErrorReply(QDBusError::Failed, QString::fromUtf8(std::strerror(errno)));
            return {};
        }
        struct stat info = {};
        fstat(ends[0], &info);
        const QString pipeName = QStringLiteral("pipe:[%1]").arg(info.st_ino);
        say(QStringLiteral("inhibit %1|%2|%3|%4 %5").arg(what, who, why, mode, pipeName));

        // The reading end sees the end of the file once every copy of the writing end is closed.
        auto* watch = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
        connect(watch, &QSocketNotifier::activated, this, [watch, pipeName, readEnd = ends[0]] {
            char byte;
            if (read(readEnd, &byte, 1) == 0) {
                watch->setEnabled(false);
                close(readEnd);
                say(QStringLiteral("closed %1").arg(pipeName));
            }
        });

        if (m_busy > 0) {
            --m_busy;
            close(ends[1]);
            sendErrorReply(
                QStringLiteral("org.freedesktop.login1.OperationInProgress"),
                QStringLiteral("The operation inhibition has been requested for is already running"));
            return {};
        }
        if (m_refuse) {
            close(ends[1]);
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Inhibiting sleep is not allowed here"));
            return {};
        }
        // The answer holds its own copy of the writing end.
        const QDBusUnixFileDescriptor lock(ends[1]);
        close(ends[1]);
        if (m_answerWhenTold) {
            setDelayedReply(true);
            m_waiting.push_back(message().createReply(QVariant::fromValue(lock)));
            return {};
        }
        return lock;
    }

    bool lidClosed() const { return m_lidClosed; }

  private:
    void obey(const QByteArray& line) {
        if (line == "lid shut" || line == "lid open") {
            m_lidClosed = line == "lid shut";
            say(QString::fromUtf8(line));
            return;
        }
        if (line == "prepare-for-sleep true" || line == "prepare-for-sleep false") {
            const bool sleeping = line.endsWith("true");
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForSleep"));
            signal << sleeping;
            QDBusConnection(QStringLiteral("bus")).send(signal);
            say(QStringLiteral("signalled PrepareForSleep %1").arg(sleeping ? "true" : "false"));
            return;
        }
        if (m_answerWhenTold)
            answerWaiting();
    }

    void answerWaiting() {
        for (const QDBusMessage& reply : m_waiting)
            QDBusConnection(QStringLiteral("bus")).send(reply);
        m_waiting.clear();
    }

    bool m_refuse;
    bool m_answerWhenTold;
    int m_busy;
    bool m_lidClosed = false;
    std::vector<QDBusMessage> m_waiting;
    QByteArray m_input;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: stand-in-logind BUS_ADDRESS [--refuse | --answer-when-told | --busy N]\n");
        return 2;
    }
    const QString option = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(argv[1]), QStringLiteral("bus"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "stand-in-logind: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    const int busy = option == QStringLiteral("--busy") && argc > 3 ? std::atoi(argv[3]) : 0;
    Manager manager(option == QStringLiteral("--refuse"), option == QStringLiteral("--answer-when-told"),
                    busy);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "stand-in-logind: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    say(QStringLiteral("ready"));
    return application.exec();
}

#include "StandInLogind.moc"
