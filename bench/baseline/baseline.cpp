// The least a Qt Widgets tray program does: a window of about twenty controls shown once and
// hidden into the tray, a tray icon with a menu, and a timer counting seconds. With --animate
// its icon also steps between two ready pictures every 25 ms through QSystemTrayIcon::setIcon:
// the least a busy animation of that rate costs in this Qt.
//
// With --like-start it starts the way the program does: a fixed-size window of the kinds of
// controls the options window holds (labels, six spin boxes, a line edit, three check boxes, a
// list, a hidden text box, three buttons, two frames and two panels painted with a gradient)
// is shown, the icon is switched on at its first paint, and a posted event then hides it.
// Built with QtNetwork (tivanel_bench_baseline_net), --fetch URL also gets URL once through
// QNetworkAccessManager after the start, as the program's first run fetches its page.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#if BASELINE_NETWORK
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#endif

#include <cstdio>
#include <memory>

namespace {

// The plain window of the old rows.
void fillPlain(QWidget& window, QLabel*& count) {
    auto* layout = new QVBoxLayout(&window);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (int i = 0; i < 6; ++i)
        form->addRow(QStringLiteral("Spin %1").arg(i), new QSpinBox);
    auto* edit = new QLineEdit(QStringLiteral("127.0.0.1"));
    form->addRow(QStringLiteral("Server"), edit);
    for (int i = 0; i < 3; ++i)
        layout->addWidget(new QCheckBox(QStringLiteral("Option %1").arg(i)));
    count = new QLabel(QStringLiteral("0"));
    layout->addWidget(count);
    layout->addWidget(new QListWidget);
    for (const char* name : {"OK", "Cancel", "Sync"})
        layout->addWidget(new QPushButton(QString::fromLatin1(name)));
}

// A panel painted with a vertical gradient, as the options window's two are.
class GradientPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(230, 230, 230));
        g.setColorAt(1, QColor(209, 209, 209));
        p.fillRect(rect(), g);
    }
};

// The window of --like-start: the options window's kinds and number of controls, placed by
// hand at a fixed size.
void fillLikeProgram(QWidget& window, QLabel*& count) {
    window.setFixedSize(411, 203);
    window.setAutoFillBackground(true);
    const auto at = [](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(x, y, width, height);
        return w;
    };
    auto* band = new QFrame(&window);
    band->setAutoFillBackground(true);
    at(band, 0, 48, 425, 81);
    at(new GradientPanel(&window), 272, 50, 151, 79);
    at(new QLabel(QStringLiteral("Local Server:"), &window), 24, 16, 81, 13);
    at(new QLabel(QStringLiteral("Sync every:"), &window), 24, 56, 81, 13);
    at(new QLabel(QStringLiteral("hr  :  min :  sec"), &window), 165, 56, 193, 13);
    at(new QLabel(QStringLiteral("Offset:"), &window), 24, 96, 81, 13);
    at(new QLabel(QStringLiteral("hr  :  min :  sec"), &window), 165, 96, 193, 13);
    count = new QLabel(QStringLiteral("0"), &window);
    count->setVisible(false);
    at(count, 360, 104, 42, 13);
    auto* bottom = new QFrame(&window);
    at(bottom, 0, 136, 411, 67);
    at(new GradientPanel(&window), 0, 136, 411, 67);
    int x = 100;
    for (const char* name : {"&OK", "&Cancel", "&Sync Now"}) {
        auto* button = new QPushButton(QString::fromLatin1(name), &window);
        button->setAutoDefault(false);
        at(button, x, 160, 75, 25);
        x += 90;
    }
    at(new QLineEdit(QStringLiteral("127.0.0.1"), &window), 112, 12, 145, 21);
    for (int i = 0; i < 6; ++i) {
        auto* spin = new QSpinBox(&window);
        spin->setRange(i < 3 ? 0 : -59, 59);
        at(spin, 112 + (i % 3) * 80, i < 3 ? 52 : 92, 49, 21);
    }
    auto* memo = new QPlainTextEdit(&window);
    memo->setVisible(false);
    at(memo, 300, 10, 50, 30);
    at(new QCheckBox(QStringLiteral("Atomic Clock"), &window), 272, 14, 97, 17);
    auto* list = new QListWidget(&window);
    list->setVisible(false);
    at(list, 360, 10, 40, 30);
    at(new QCheckBox(QStringLiteral("Beep on Fail"), &window), 272, 60, 97, 17);
    at(new QCheckBox(QStringLiteral("Beep on Success"), &window), 272, 80, 110, 17);
}

// The icon goes on at the first paint; an event posted then hides the window.
class LikeProgramWindow : public QWidget {
public:
    explicit LikeProgramWindow(QSystemTrayIcon& tray) : tray_(tray) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (tray_.isVisible())
            return;
        QCoreApplication::postEvent(this, new QEvent(HideEvent));
        tray_.show();
    }
    bool event(QEvent* e) override {
        if (e->type() != HideEvent)
            return QWidget::event(e);
        hide();
        return true;
    }

private:
    static constexpr QEvent::Type HideEvent = QEvent::Type(QEvent::User + 1);
    QSystemTrayIcon& tray_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QCoreApplication::arguments();
    const bool likeProgram = arguments.contains(QStringLiteral("--like-start"));

    const auto picture = [](Qt::GlobalColor colour) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setBrush(colour);
        p.drawEllipse(1, 1, 14, 14);
        return pm;
    };
    const QIcon pictures[2] = {QIcon(picture(Qt::darkCyan)), QIcon(picture(Qt::darkGreen))};
    QSystemTrayIcon tray{pictures[0]};
    const std::unique_ptr<QWidget> made =
        likeProgram ? std::make_unique<LikeProgramWindow>(tray) : std::make_unique<QWidget>();
    QWidget& window = *made;
    window.setWindowTitle(QStringLiteral("Baseline"));
    QLabel* count = nullptr;
    if (likeProgram)
        fillLikeProgram(window, count);
    else
        fillPlain(window, count);

    QMenu menu;
    QAction* show = menu.addAction(QStringLiteral("&Options"));
    QAction* quit = menu.addAction(QStringLiteral("E&xit"));
    QObject::connect(show, &QAction::triggered, &window, &QWidget::show);
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    tray.setContextMenu(&menu);

    int seconds = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { count->setNum(++seconds); });
    timer.start(1000);

    int frame = 0;
    QTimer animation;
    QObject::connect(&animation, &QTimer::timeout, [&] { tray.setIcon(pictures[++frame % 2]); });
    if (arguments.contains(QStringLiteral("--animate")))
        animation.start(25);

#if BASELINE_NETWORK
    QNetworkAccessManager network;
    const qsizetype fetch = arguments.indexOf(QStringLiteral("--fetch"));
    if (fetch >= 0 && fetch + 1 < arguments.size()) {
        const QUrl url(arguments.at(fetch + 1));
        QTimer::singleShot(0, &network, [&network, url] {
            QNetworkReply* reply = network.get(QNetworkRequest(url));
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
                std::fprintf(stderr, "fetched %lld bytes\n", (long long)reply->readAll().size());
                reply->deleteLater();
            });
        });
    }
#endif

    if (!likeProgram)
        tray.show();
    window.show();
    if (!likeProgram)
        QTimer::singleShot(0, &window, &QWidget::hide);
    return app.exec();
}
