#include "sources/BrowserSource.h"

#include "components/Sendkeys.h"
#include "platform/text/TextLines.h"

#include "platform/desktop/Desktop.h"
#include "platform/desktop/WebBrowser.h"
#include "platform/os/EventLoop.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <utility>

bool SourceCreated = false;
TSource* Source = nullptr;

namespace {
int timeoutMs = 10000;
bool timedOut = false;   // the fetch in progress, or the last one, ran out of time
std::string lastFailure; // of the last fetch

// "10 s", "1.5 s".
std::string secondsText(int ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0)
        text += "." + std::to_string(ms % 1000 / 100);
    return text + " s";
}

// Why a fetch that read no text read none.
std::string whyNoText(const platform::WebBrowser& browser) {
    if (timedOut)
        return "no answer within " + secondsText(timeoutMs);
    if (!browser.failureReason().empty())
        return browser.failureReason();
    return "the page has no text";
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TSource

TSource::TSource(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_DontShowOnScreen);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Nothing of this window is ever seen, so it is never painted: otherwise each showing and
    // each change of the list would draw it into a buffer of its own (424 x 342 pixels, about
    // 570 KiB kept for the life of the process), in the middle of the fetch.
    setUpdatesEnabled(false);
    setWindowTitle(QString());
    setFixedSize(424, 342);

    Browser1 = new platform::WebBrowser(this);
    Browser1->setGeometry(0, 0, 424, 342);
    connect(Browser1, &platform::WebBrowser::DocumentComplete, this,
            &TSource::Browser1DocumentComplete);
    connect(Browser1, &platform::WebBrowser::NewWindow2, this, &TSource::Browser1NewWindow2);

    ListBox1 = new QListWidget(this);
    ListBox1->setGeometry(8, 16, 121, 97);
    ListBox1->setFocusPolicy(Qt::NoFocus);
    ListBox1->setUniformItemSizes(true); // rows of one height: no measuring of every line

    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &TSource::Timer1Timer);

    Timer2 = new QTimer(this);
    Timer2->setInterval(10000);
    Timer2->setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait half a second early
    connect(Timer2, &QTimer::timeout, this, &TSource::Timer2Timer);

    Sendkeys1 = new TSendkeys(this);
}

TSource::~TSource() {
    FormDestroy();
}

void TSource::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TSource::FormShow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    move(screen ? screen->geometry().width() : 0, 25);
}

void TSource::FormDestroy() {
    if (!SourceCreated)
        return;
    Browser1->Stop();
    platform::waitUntil([this] { return !Browser1->Busy(); });
}

void TSource::Browser1DocumentComplete() {
    if (!Timer1->isActive())
        Timer1->start();
}

void TSource::Browser1NewWindow2(QObject** ppDisp, bool*) {
    // The browser component itself hosts the new window's page, not a control of its own.
    *ppDisp = Browser1;
}

void TSource::Timer1Timer() {
    if (Browser1->Busy())
        return;
    Timer1->stop();
    const QPointer<TSource> self(this);
    try {
        platform::processMessages();
        if (!self || platform::isEnding())
            return; // the window went while messages were handled
        const auto document = Browser1->Document();
        if (!document)
            throw platform::Error("The browser holds no document");
        const platform::HtmlBody* body = document->Body();
        if (!body)
            throw platform::Error("The document has no body");
        QStringList items;
        for (const std::string& line : platform::splitLines(body->InnerText(), MaxPageLines))
            items.append(QString::fromStdString(line));
        ListBox1->clear();
        ListBox1->addItems(items);
    } catch (const std::exception&) {
        // The list keeps what it held; the fetch ends below all the same.
    }
    Timer2->stop();
}

void TSource::Timer2Timer() {
    Timer2->stop();
    timedOut = true;
    if (isVisible())
        Browser1->Stop();
}

// ---------------------------------------------------------------------------------------------
// bSource

bSource::bSource(QObject* owner) : QObject(owner) {}

int bSource::fetchTimeout() {
    return timeoutMs;
}
void bSource::setFetchTimeout(int ms) {
    timeoutMs = ms;
}

std::string bSource::GetSource(std::string url, std::string windowTitle) {
    if (!SourceCreated) {
        Source = new TSource(nullptr);
        SourceCreated = true;
    }
    Source->Timer2->setInterval(timeoutMs);
    Source->show();

    if (!windowTitle.empty()) {
        platform::Desktop& d = platform::desktop();
        if (const platform::WindowHandle w = d.findWindow(windowTitle)) {
            d.showWindow(w, platform::WindowShow::ShowNormal);
            d.setForegroundWindow(w);
            d.setFocus(w);
        }
    }

    Source->ListBox1->clear(); // only text read during this call may be returned
    lastFailure.clear();
    timedOut = false;
    Source->Browser1->Navigate(url);
    Source->Timer2->start();

    // Exit may destroy the window while this waits; then nothing of it is touched again.
    const QPointer<TSource> source(Source);
    if (!platform::waitUntil([&] { return !source || !source->Timer2->isActive(); }) || !source)
        return {};

    std::string text;
    for (int i = 0; i < source->ListBox1->count(); ++i) {
        text += source->ListBox1->item(i)->text().toStdString();
        text += "\r\n";
    }
    if (!text.empty())
        text.resize(text.size() - 2);
    else
        lastFailure = whyNoText(*source->Browser1);
    source->hide();
    return text;
}

const std::string& bSource::failureReason() const {
    return lastFailure;
}

void bSource::CloseSource() {
    if (!SourceCreated)
        return;
    // A second call made while the window is being destroyed finds no window.
    TSource* window = std::exchange(Source, nullptr);
    if (!window)
        return;
    delete window;
    SourceCreated = false;
}
