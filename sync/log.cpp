#include "sync/log.h"

#include "components/NetGradient.h"
#include "components/ReturnClicks.h"
#include "components/TopMost.h"
#include "platform/text/OneLine.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>

TForm8* Form8 = nullptr;

std::string cutForDisplay(std::string_view text, std::size_t maxChars) {
    return platform::cutToChars(text, maxChars);
}

void insertLogRow(QListWidget* list, const std::string& fullLine) {
    const std::string shown = cutForDisplay(fullLine);
    auto* item = new QListWidgetItem(QString::fromStdString(shown));
    if (shown != fullLine) {
        // As rich text a tooltip wraps its lines; a long plain line would run off the screen.
        item->setToolTip(Qt::convertFromPlainText(
            QString::fromStdString(platform::cutToChars(fullLine, MaxToolTipChars)),
            Qt::WhiteSpaceNormal));
    }
    list->insertItem(0, item);
}

namespace {
constexpr int barHeight = 41;
}

TForm8::TForm8(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setWindowTitle(QStringLiteral("Event Log"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    resize(476, 218);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);

    NetGradient1 = new TNetGradient(Panel1);
    NetGradient1->setGeometry(1, 1, 474, 39);
    NetGradient1->setBeginColor(0x00FF4242); // RGB(66,66,255)
    NetGradient1->setEndColor(TNetGradient::clBtnFace);
    QFont bold = font;
    bold.setBold(true);
    NetGradient1->setFont(bold);

    Button1 = new QPushButton(QStringLiteral("&OK"), Panel1);
    Button1->setGeometry(8, 8, 75, 25);
    clickOnReturn(Button1);
    Button1->setAccessibleName(QStringLiteral("OK"));
    connect(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);

    ListBox1 = new QListWidget(this);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setSortingEnabled(false);
    ListBox1->setUniformItemSizes(true);
    QPalette pal = ListBox1->palette();
    pal.setColor(QPalette::Base, QColor(251, 254, 184));
    pal.setColor(QPalette::Text, Qt::black); // stays readable on the pale yellow in any palette
    ListBox1->setPalette(pal);
    ListBox1->setAccessibleName(windowTitle());

    Panel1->setObjectName(QStringLiteral("Panel1"));
    NetGradient1->setObjectName(QStringLiteral("NetGradient1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    ListBox1->setObjectName(QStringLiteral("ListBox1"));

    setTabOrder(Button1, ListBox1);
    TopMost1 = new TTopMost(this);
    resizeEvent(nullptr);
}

void TForm8::Button1Click() {
    setVisible(false);
}

void TForm8::closeEvent(QCloseEvent* event) {
    // Not the main window: closing only hides it.
    event->ignore();
    setVisible(false);
}

void TForm8::resizeEvent(QResizeEvent*) {
    Panel1->setGeometry(0, height() - barHeight, width(), barHeight);
    NetGradient1->setGeometry(1, 1, width() - 2, barHeight - 2);
    ListBox1->setGeometry(0, 0, width(), height() - barHeight);
}
