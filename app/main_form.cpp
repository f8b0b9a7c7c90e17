// The options window as it is built, shown, and put away: its design (main.ui) with what a
// form file cannot hold, the wiring of its controls and commands, the show, OK and Cancel
// handlers, the way into the tray after the first paint, and how an error that ends a handler
// is shown.
#include "app/main.h"

#include "app/NoTrayBar.h"
#include "app/Pictures.h"
#include "components/NatTextHandler1.h"
#include "components/NetGradient.h"
#include "components/ReturnClicks.h"
#include "components/TopMost.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/os/EventLoop.h"
#include "platform/os/ProgramFile.h"
#include "platform/os/System.h"
#include "platform/text/Error.h"
#include "platform/text/OneLine.h"
#include "sources/BrowserSource.h"
#include "sources/DOSCmd.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>

TForm1* Form1 = nullptr;

// The build writes the address (the TIVANEL_BASE_ADDRESS cache variable); nothing here
// knows a default of its own.
std::string BaseAddress = TIVANEL_BASE_ADDRESS;

const QString TForm1::Title = QStringLiteral("Tivanel v1.00");

TForm1::~TForm1() = default;

namespace {

// The design's face at its pixel size (a form file holds point sizes only).
QFont formFont(bool bold = false) {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

// Text drawn over a fixed light background stays dark whatever the desktop's palette is.
void keepTextDark(QWidget* w) {
    QPalette pal = w->palette();
    // Labels draw in ButtonText: they take the window's button-face background role.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(role, Qt::black);
    w->setPalette(pal);
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setupUi(this);
    // The design's window has one size: no window manager offers to maximise it.
    setFixedSize(size());
    setWindowTitle(Title);
    setFont(formFont());
    setBackgroundRole(QPalette::Button);
    // The application's icon, so that every window of the program and every box carries it.
    QApplication::setWindowIcon(app::windowIcon());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The band has its own colour, not the button face the window's children inherit as their
    // background.
    Shape1->setBackgroundRole(QPalette::Window);
    {
        QPalette pal = Shape1->palette();
        pal.setColor(QPalette::Window, QColor(230, 230, 230));
        Shape1->setPalette(pal);
    }
    NetGradient4->setFont(formFont(true));
    keepTextDark(NetGradient4);
    NetGradient1->setFont(formFont(true));
    for (QLabel* l : std::initializer_list<QLabel*>{Label1, Label2, Label4, Label5, Label6})
        l->setFont(formFont(true));
    for (QLabel* l : {Label3, Label8})
        l->setFont(formFont());
    for (QLabel* l : std::initializer_list<QLabel*>{Label2, Label4, Label5, Label6})
        l->setAttribute(Qt::WA_TranslucentBackground);
    for (QLabel* l :
         std::initializer_list<QLabel*>{Label2, Label4, Label5, Label6}) // over the light band
        keepTextDark(l);
    for (QPushButton* b : {Button2, Button1, Button3})
        clickOnReturn(b);

    // Non-visual components.
    TopMost1 = new TTopMost(this);
    ImageList1 = app::menuImages();
    PopupMenu1 = new QMenu(this);
    const std::pair<QAction*, int> commands[] = {
        {SyncNow1, 4}, {Options1, 2}, {EventLog1, 0}, {VisitOrvalen1, 3}, {Exit1, 1}};
    for (const auto& [action, image] : commands)
        action->setIcon(ImageList1.at(image));
    PopupMenu1->addActions({SyncNow1, Options1});
    PopupMenu1->addSeparator(); // N2
    PopupMenu1->addActions({EventLog1, VisitOrvalen1});
    PopupMenu1->addSeparator(); // N1
    PopupMenu1->addAction(Exit1);

    RxTrayIcon1 = new TRxTrayIcon(this);
    RxTrayIcon1->setIcon(app::trayPicture(0));
    RxTrayIcon1->setIcons({app::trayPicture(0), app::trayPicture(1)});
    RxTrayIcon1->setInterval(25);
    RxTrayIcon1->setPopupMenu(PopupMenu1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    nth = new NatTextHandler(this);
    tDOS1 = new tDOS(this);
    bSource1 = new bSource(this);

    // Wiring. Check boxes raise the rule on every change of state, by the user or by code.
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { button3Succeeded_ = Button3Click(); });
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3}) {
        connect(c, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
        c->installEventFilter(this);
    }
    connect(SyncNow1, &QAction::triggered, this, [this] { Button3Click(); });
    connect(Options1, &QAction::triggered, this, [this] { guarded([this] { Options1Click(); }); });
    connect(EventLog1, &QAction::triggered, this, [this] { EventLog1Click(); });
    connect(VisitOrvalen1, &QAction::triggered, this, [this] { VisitOrvalen1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    // A tick only queues its body, so ticks keep arriving while a run waits in a nested loop.
    connect(Timer1, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { Timer1Timer(); }); }, Qt::QueuedConnection);
    });
    Timer1->start();

    FormCreate();
}

void TForm1::FormCreate() {
    // The folder of the executable, up to and including its last separator, wherever the
    // program was installed and whatever its file is called.
    Label8->setText(
        QString::fromStdString(platform::programFolder(platform::sys().executablePath())));
}

void TForm1::FormShow() {
    LoadSettings();
    if (platform::isEnding())
        return;
    CheckBox1Click();
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::Button1Click() {
    if (!SaveSettings())
        return; // the box said why; what was typed stays in the window
    hideToTray();
}

void TForm1::Button2Click() {
    FormShow();
    if (platform::isEnding())
        return;
    hideToTray();
}

void TForm1::CheckBox1Click() {
    Edit1->setEnabled(!useWebTime());
}

void TForm1::CheckBox1KeyPress(char) {
    CheckBox1Click();
}

// Into the tray after the first paint: the paint posts WM_USER, whose handler hides the window.
void TForm1::FormPaint() {
    if (RxTrayIcon1->Active())
        return;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WmUserEvent)));
    updateTrayHint();
    RxTrayIcon1->setActive(true);
}

bool TForm1::event(QEvent* e) {
    if (e->type() == WmUserEvent) {
        WmHide();
        return true;
    }
    return QWidget::event(e);
}

void TForm1::WmHide() {
    hideToTray();
}

void TForm1::hideToTray() {
    if (platform::sys().notificationAreaAvailable()) {
        setVisible(false);
        return;
    }
    // Hidden without an icon, the program would run on where nobody can reach it: the window
    // stays and says so, until a notification area turns up.
    showNoTrayBar(true);
    if (!trayWatch_) {
        trayWatch_ = new QTimer(this);
        trayWatch_->setInterval(1000);
        connect(trayWatch_, &QTimer::timeout, this, [this] {
            if (!platform::sys().notificationAreaAvailable())
                return;
            trayWatch_->stop();
            showNoTrayBar(false);
        });
    }
    if (!trayWatch_->isActive())
        trayWatch_->start();
}

void TForm1::showNoTrayBar(bool shown) {
    if (shown == (noTrayBar_ && !noTrayBar_->isHidden()))
        return;
    if (!noTrayBar_) {
        noTrayBar_ = new NoTrayBar(this);
        connect(noTrayBar_->eventLogButton, &QPushButton::clicked, this,
                [this] { EventLog1Click(); });
        connect(noTrayBar_->exitButton, &QPushButton::clicked, this, [this] { Exit1Click(); });
    }
    const int width = this->width();
    const int barHeight = shown ? noTrayBar_->heightForWidth(width) : noTrayBar_->height();
    const int shift = shown ? barHeight : -barHeight;
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != noTrayBar_ && !w->isWindow())
            w->move(w->pos() + QPoint(0, shift));
    noTrayBar_->setGeometry(0, 0, width, barHeight);
    noTrayBar_->setVisible(shown);
    setFixedSize(width, height() + shift);
}

bool TForm1::guarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const platform::Error& e) {
        showHandlerError(e);
        return false;
    }
}

bool TForm1::showHandlerError(const platform::Error& error) {
    if (platform::isEnding())
        return false;
    platform::sys().messageBox("Tivanel", platform::cutForDisplay(error.what()),
                               platform::MessageIcon::Error);
    return !platform::isEnding();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TForm1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    FormPaint();
}

void TForm1::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    FormClose();
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress &&
        (watched == CheckBox1 || watched == CheckBox2 || watched == CheckBox3)) {
        const QString t = static_cast<QKeyEvent*>(e)->text();
        CheckBox1KeyPress(t.isEmpty() ? '\0' : char(t.at(0).toLatin1()));
    }
    return QWidget::eventFilter(watched, e);
}
