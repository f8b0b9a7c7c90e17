// The options window: its controls, start-up handlers and the OK/Cancel buttons.
#include "app/main.h"

#include "app/Pictures.h"
#include "components/NatTextHandler1.h"
#include "components/NetGradient.h"
#include "components/ReturnClicks.h"
#include "components/TopMost.h"
#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/os/EventLoop.h"
#include "platform/os/System.h"
#include "platform/text/Error.h"
#include "sources/BrowserSource.h"
#include "sources/DOSCmd.h"
#include "sync/log.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

TForm1* Form1 = nullptr;

#ifndef TIVANEL_BASE_ADDRESS
#define TIVANEL_BASE_ADDRESS "http://127.0.0.1:8123"
#endif
std::string BaseAddress = TIVANEL_BASE_ADDRESS;

const QString TForm1::Title = QStringLiteral("Tivanel v1.00");
const QString TForm1::NoTrayTitle =
    QStringLiteral("Tivanel v1.00 - no notification area: closing this window ends Tivanel");

namespace {

QFont formFont(bool bold = false) {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

QLabel* label(QWidget* parent, const char* text, QRect place, bool rightAligned, bool bold) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(place);
    l->setFont(formFont(bold));
    if (rightAligned)
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    else
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// The text cut at each run of three or more blanks (a loop, not a pattern: a compiled pattern
// would keep the expression engine in memory for one fixed cut).
QStringList splitAtGaps(const QString& text) {
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u' ') {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] == u' ')
            ++end;
        if (end - i >= 3) {
            pieces.append(text.mid(start, i - start));
            start = end;
        }
        i = end;
    }
    pieces.append(text.mid(start));
    return pieces;
}

// The unit captions ("hr  :    min :    sec") rely on runs of blanks to put each unit in the
// gap after its number field, which only works in the face they were laid out with. Draw each
// piece in its gap instead; the caption's text stays as it is.
class UnitCaption : public QLabel {
public:
    using QLabel::QLabel;

    QList<CaptionPiece> pieces() const {
        // Each gap starts 4 pixels after a number field and ends where the next field starts
        // (the fields are 80 apart and 49 wide; the last gap runs to the caption's end).
        constexpr int gapLeft[] = {0, 80, 160};
        constexpr int gapRight[] = {27, 107, -1};
        QList<CaptionPiece> out;
        const QStringList texts = splitAtGaps(text());
        for (int i = 0; i < texts.size() && i < 3; ++i) {
            const int right = gapRight[i] < 0 ? width() : gapRight[i];
            out.append({texts[i], QRect(gapLeft[i], 0, right - gapLeft[i], height())});
        }
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        for (const CaptionPiece& piece : pieces())
            p.drawText(piece.room, Qt::AlignLeft | Qt::AlignTop, piece.text);
    }
};

QLabel* unitCaption(QWidget* parent, QRect place) {
    auto* l = new UnitCaption(QStringLiteral("hr  :              min :             sec"), parent);
    l->setGeometry(place);
    l->setFont(formFont(true));
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

QPushButton* button(QWidget* parent, const char* caption, QRect place) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setGeometry(place);
    clickOnReturn(b);
    return b;
}

TRxSpinEdit* spin(QWidget* parent, int min, int max, int value, QRect place) {
    auto* s = new TRxSpinEdit(min, max, value, parent);
    s->setGeometry(place);
    return s;
}

// Text drawn over a fixed light background stays dark whatever the desktop's palette is.
void keepTextDark(QWidget* w) {
    QPalette pal = w->palette();
    // Labels draw in ButtonText: they take the window's button-face background role.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(role, Qt::black);
    w->setPalette(pal);
}

// A caption as a screen reader should say it: without the mnemonic marks and colons, with
// single blanks.
QString spokenName(QString caption) {
    return caption.remove(QLatin1Char('&')).remove(QLatin1Char(':')).simplified();
}

QCheckBox* checkBox(QWidget* parent, const char* caption, bool checked, QRect place) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setGeometry(place);
    c->setChecked(checked);
    return c;
}

} // namespace

QList<CaptionPiece> unitCaptionPieces(const QLabel* caption) {
    if (const auto* c = dynamic_cast<const UnitCaption*>(caption))
        return c->pieces();
    return {};
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(Title);
    setFixedSize(411, 203);
    setFont(formFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // The application's icon, so that every window of the program and every box carries it.
    QApplication::setWindowIcon(app::windowIcon());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Shape1 = new QFrame(this);
    Shape1->setGeometry(0, 48, 425, 81);
    Shape1->setAutoFillBackground(true);
    // Its own colour, not the button face the window's children inherit as their background.
    Shape1->setBackgroundRole(QPalette::Window);
    {
        QPalette pal = Shape1->palette();
        pal.setColor(QPalette::Window, QColor(230, 230, 230));
        Shape1->setPalette(pal);
    }

    NetGradient4 = new TNetGradient(this);
    NetGradient4->setGeometry(272, 50, 151, 79);
    NetGradient4->setBeginColor(0x00E6E6E6); // RGB(230,230,230)
    NetGradient4->setEndColor(0x00D1D1D1);   // RGB(209,209,209)
    NetGradient4->setAutoSize(true);
    NetGradient4->setFont(formFont(true));
    keepTextDark(NetGradient4);

    Label1 = label(this, "Local Server:", {24, 16, 81, 13}, true, true);
    Label2 = label(this, "Sync every:", {24, 56, 81, 13}, true, true);
    Label4 = unitCaption(this, {165, 56, 193, 13});
    Label5 = label(this, "Offset:", {24, 96, 81, 13}, true, true);
    Label6 = unitCaption(this, {165, 96, 193, 13});
    Label3 = label(this, "23:59:58", {360, 104, 42, 13}, false, false);
    Label3->hide();
    Label8 = label(this, "", {384, 120, 14, 13}, false, false);
    Label8->hide();
    for (QLabel* l : {Label2, Label5})
        l->setAttribute(Qt::WA_TranslucentBackground);
    for (QLabel* l : {Label2, Label4, Label5, Label6}) // over the light band
        keepTextDark(l);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 162, 411, 41);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    NetGradient1 = new TNetGradient(Panel1);
    NetGradient1->setGeometry(1, 1, 409, 39);
    NetGradient1->setBeginColor(0x00FF4242); // RGB(66,66,255)
    NetGradient1->setEndColor(TNetGradient::clBtnFace);
    NetGradient1->setFont(formFont(true));
    Button2 = button(Panel1, "&Cancel", {8, 8, 75, 25});
    Button1 = button(Panel1, "&OK", {88, 8, 75, 25});
    Button3 = button(Panel1, "Sync &Now", {328, 8, 75, 25});

    Edit1 = new QLineEdit(QStringLiteral("127.0.0.1"), this);
    Edit1->setGeometry(112, 16, 129, 21);
    Edit1->setEnabled(false);
    RxSpinEdit2 = spin(this, 0, 24, 12, {112, 56, 49, 21});
    RxSpinEdit3 = spin(this, 0, 59, 0, {192, 56, 49, 21});
    RxSpinEdit4 = spin(this, 0, 59, 0, {272, 56, 49, 21});
    RxSpinEdit5 = spin(this, -24, 24, 0, {112, 96, 49, 21});
    RxSpinEdit6 = spin(this, -59, 59, 0, {192, 96, 49, 21});
    RxSpinEdit7 = spin(this, -59, 59, 0, {272, 96, 49, 21});

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(0, 0, 361, 17);
    Memo1->hide();
    // Wider than the 121 pixels it was laid out with: the caption and the box need 122 under
    // the Fusion style.
    CheckBox1 = checkBox(this, "Atomic Sync GMT+0", true, {256, 16, 128, 17});
    ListBox1 = new QListWidget(this);
    ListBox1->setGeometry(0, 32, 97, 17);
    ListBox1->hide();
    CheckBox2 = checkBox(this, "Beep on Fail", true, {136, 136, 89, 17});
    CheckBox3 = checkBox(this, "Beep on Success", false, {16, 136, 113, 17});

    // Each control carries its name, so that tests and tools can find it.
    const std::pair<QObject*, const char*> names[] = {{Shape1, "Shape1"},
                                                      {NetGradient4, "NetGradient4"},
                                                      {Label1, "Label1"},
                                                      {Label2, "Label2"},
                                                      {Label4, "Label4"},
                                                      {Label5, "Label5"},
                                                      {Label6, "Label6"},
                                                      {Label3, "Label3"},
                                                      {Label8, "Label8"},
                                                      {Panel1, "Panel1"},
                                                      {NetGradient1, "NetGradient1"},
                                                      {Button2, "Button2"},
                                                      {Button1, "Button1"},
                                                      {Button3, "Button3"},
                                                      {Edit1, "Edit1"},
                                                      {RxSpinEdit2, "RxSpinEdit2"},
                                                      {RxSpinEdit3, "RxSpinEdit3"},
                                                      {RxSpinEdit4, "RxSpinEdit4"},
                                                      {RxSpinEdit5, "RxSpinEdit5"},
                                                      {RxSpinEdit6, "RxSpinEdit6"},
                                                      {RxSpinEdit7, "RxSpinEdit7"},
                                                      {Memo1, "Memo1"},
                                                      {CheckBox1, "CheckBox1"},
                                                      {ListBox1, "ListBox1"},
                                                      {CheckBox2, "CheckBox2"},
                                                      {CheckBox3, "CheckBox3"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QLatin1String(name));

    // Names for screen readers: each control is named by its caption, each field by the label
    // before it (and the unit after it, for the numbers), and the labels lead to their fields.
    for (QLabel* l : {Label1, Label2, Label4, Label5, Label6})
        l->setAccessibleName(spokenName(l->text()));
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             Button2, Button1, Button3, CheckBox1, CheckBox2, CheckBox3})
        b->setAccessibleName(spokenName(b->text()));
    Edit1->setAccessibleName(spokenName(Label1->text()));
    Label1->setBuddy(Edit1);
    struct Row {
        QLabel* label;
        QLabel* units;
        TRxSpinEdit* fields[3];
    };
    for (const Row& row : {Row{Label2, Label4, {RxSpinEdit2, RxSpinEdit3, RxSpinEdit4}},
                           Row{Label5, Label6, {RxSpinEdit5, RxSpinEdit6, RxSpinEdit7}}}) {
        row.label->setBuddy(row.fields[0]);
        const QStringList units = splitAtGaps(row.units->text());
        for (int i = 0; i < 3; ++i)
            row.fields[i]->setFieldName(
                spokenName(row.label->text() + QLatin1Char(' ') + units.value(i)));
    }

    // Focus order: the three buttons, the server field, the six numbers, the three boxes.
    QWidget* order[] = {Button2,     Button1,     Button3,     Edit1,       RxSpinEdit2,
                        RxSpinEdit3, RxSpinEdit4, RxSpinEdit5, RxSpinEdit6, RxSpinEdit7,
                        CheckBox1,   CheckBox2,   CheckBox3};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label8),
                       static_cast<QWidget*>(Memo1), static_cast<QWidget*>(ListBox1)})
        w->setFocusPolicy(Qt::NoFocus);

    // Non-visual components.
    TopMost1 = new TTopMost(this);
    ImageList1 = app::menuImages();
    PopupMenu1 = new QMenu(this);
    SyncNow1 = PopupMenu1->addAction(ImageList1.at(4), QStringLiteral("Sync &Now"));
    Options1 = PopupMenu1->addAction(ImageList1.at(2), QStringLiteral("&Options"));
    PopupMenu1->addSeparator(); // N2
    EventLog1 = PopupMenu1->addAction(ImageList1.at(0), QStringLiteral("Event &Log"));
    VisitOrvalen1 = PopupMenu1->addAction(ImageList1.at(3), QStringLiteral("Visit Orvalen!"));
    PopupMenu1->addSeparator(); // N1
    Exit1 = PopupMenu1->addAction(ImageList1.at(1), QStringLiteral("E&xit"));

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

TForm1::~TForm1() = default;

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
    platform::sys().messageBox("Tivanel", cutForDisplay(error.what()),
                               platform::MessageIcon::Error);
    return !platform::isEnding();
}

void TForm1::FormCreate() {
    // The folder of the executable, up to and including its last separator, wherever the
    // program was installed and whatever its file is called.
    const std::string exe = platform::sys().executablePath();
    const auto slash = exe.find_last_of('/');
    Label8->setText(QString::fromStdString(slash == std::string::npos ? std::string()
                                                                      : exe.substr(0, slash + 1)));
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

void TForm1::hideToTray() {
    if (platform::sys().notificationAreaAvailable()) {
        setVisible(false);
        return;
    }
    // Hidden without an icon, the program would run on where nobody can reach it: the window
    // stays and says so, until a notification area turns up.
    setWindowTitle(NoTrayTitle);
    if (!trayWatch_) {
        trayWatch_ = new QTimer(this);
        trayWatch_->setInterval(1000);
        connect(trayWatch_, &QTimer::timeout, this, [this] {
            if (!platform::sys().notificationAreaAvailable())
                return;
            trayWatch_->stop();
            setWindowTitle(Title);
        });
    }
    if (!trayWatch_->isActive())
        trayWatch_->start();
}

void TForm1::CheckBox1Click() {
    Edit1->setEnabled(!CheckBox1->isChecked());
}

void TForm1::CheckBox1KeyPress(char) {
    CheckBox1Click();
}

bool TForm1::clickButton3() {
    button3Succeeded_ = true;
    scheduledClick_ = true;
    Button3->click();
    scheduledClick_ = false;
    return button3Succeeded_;
}

void TForm1::endProcess(int code) {
    if (platform::isEnding())
        return;
    platform::setEnding(true);
    exitCode_ = code;
    bSource1->CloseSource();
    tDOS1->kill();
    RxTrayIcon1->setActive(false);
    emit processEnding(code);
    QCoreApplication::exit(code);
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

bool TForm1::event(QEvent* e) {
    if (e->type() == WmUserEvent) {
        WmHide();
        return true;
    }
    return QWidget::event(e);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress &&
        (watched == CheckBox1 || watched == CheckBox2 || watched == CheckBox3)) {
        const QString t = static_cast<QKeyEvent*>(e)->text();
        CheckBox1KeyPress(t.isEmpty() ? '\0' : char(t.at(0).toLatin1()));
    }
    return QWidget::eventFilter(watched, e);
}
