// The least a Qt Widgets tray program does: a window of about twenty controls shown once and
// hidden into the tray, a tray icon with a menu, and a timer counting seconds. With --animate
// its icon also steps between two ready pictures every 25 ms through QSystemTrayIcon::setIcon:
// the least a busy animation of that rate costs in this Qt.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    auto* layout = new QVBoxLayout(&window);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (int i = 0; i < 6; ++i)
        form->addRow(QStringLiteral("Spin %1").arg(i), new QSpinBox);
    auto* edit = new QLineEdit(QStringLiteral("127.0.0.1"));
    form->addRow(QStringLiteral("Server"), edit);
    for (int i = 0; i < 3; ++i)
        layout->addWidget(new QCheckBox(QStringLiteral("Option %1").arg(i)));
    auto* count = new QLabel(QStringLiteral("0"));
    layout->addWidget(count);
    layout->addWidget(new QListWidget);
    for (const char* name : {"OK", "Cancel", "Sync"})
        layout->addWidget(new QPushButton(QString::fromLatin1(name)));

    const auto picture = [](Qt::GlobalColor colour) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setBrush(colour);
        p.drawEllipse(1, 1, 14, 14);
        return pm;
    };
    const QIcon pictures[2] = {QIcon(picture(Qt::darkCyan)), QIcon(picture(Qt::darkGreen))};
    QMenu menu;
    QAction* show = menu.addAction(QStringLiteral("&Options"));
    QAction* quit = menu.addAction(QStringLiteral("E&xit"));
    QObject::connect(show, &QAction::triggered, &window, &QWidget::show);
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    QSystemTrayIcon tray{pictures[0]};
    tray.setContextMenu(&menu);
    tray.show();

    int seconds = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { count->setNum(++seconds); });
    timer.start(1000);

    int frame = 0;
    QTimer animation;
    QObject::connect(&animation, &QTimer::timeout, [&] { tray.setIcon(pictures[++frame % 2]); });
    if (QCoreApplication::arguments().contains(QStringLiteral("--animate")))
        animation.start(25);

    window.show();
    QTimer::singleShot(0, &window, &QWidget::hide);
    return app.exec();
}
