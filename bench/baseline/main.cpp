// The yardstick: about the least a Qt Widgets clock can do. One window with three labels that a timer
// rewrites every 100 ms without checking whether their text changed (QLabel itself ignores an equal text,
// so only the two labels that change each second are repainted).
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Baseline clock");
    window.resize(584, 402);
    auto* layout = new QVBoxLayout(&window);
    auto* now = new QLabel;
    auto* alarm = new QLabel;
    auto* left = new QLabel;
    for (QLabel* label : {now, alarm, left})
        layout->addWidget(label);

    const QDateTime alarmMoment = QDateTime::currentDateTime().addYears(10);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QDateTime current = QDateTime::currentDateTime();
        now->setText(current.toString("yyyy-MM-dd HH:mm:ss"));
        alarm->setText(alarmMoment.toString("yyyy-MM-dd HH:mm:ss"));
        left->setText(QString::number(current.secsTo(alarmMoment)) + " s");
    });
    timer.start(100);
    window.show();
    return application.exec();
}
