#include "sync/log.h"

#include "components/NetGradient.h"
#include "components/ReturnClicks.h"
#include "components/TopMost.h"
#include "platform/text/OneLine.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>

TForm8* Form8 = nullptr;

Q_LOGGING_CATEGORY(tivanelLog, "tivanel.log")

void insertLogRow(QListWidget* list, const std::string& fullLine) {
    const std::string shown = platform::cutForDisplay(fullLine);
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

// A frame that resizes, with a close and a minimise box but no maximise box: the list fills
// whatever size the user drags it to.
TForm8::TForm8(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setupUi(this);
    // The design's face at its pixel size (a form file holds point sizes only).
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    setBackgroundRole(QPalette::Button);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    QFont bold = font;
    bold.setBold(true);
    NetGradient1->setFont(bold);
    clickOnReturn(Button1);
    connect(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);
    QPalette pal = ListBox1->palette();
    pal.setColor(QPalette::Base, QColor(251, 254, 184));
    pal.setColor(QPalette::Text, Qt::black); // stays readable on the pale yellow in any palette
    ListBox1->setPalette(pal);

    TopMost1 = new TTopMost(this);
    resizeEvent(nullptr);
}

void TForm8::addLine(const std::string& fullLine) {
    insertLogRow(ListBox1, fullLine);
    while (ListBox1->count() > MaxLines)
        delete ListBox1->takeItem(ListBox1->count() - 1);
    const std::string line = platform::cutForDisplay(fullLine);
    qCInfo(tivanelLog).noquote() << QString::fromStdString(platform::escapeControls(line));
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
