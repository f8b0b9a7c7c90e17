#include "platform/desktop/RxTrayIcon.h"

#include <QCursor>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// How a picture goes to the notification area. A StatusNotifierItem host gets, for every
// change, the picture in each size the icon has (and Qt adds one of up to 22 pixels and one of
// up to 64 where the icon has none), and unpacks them all; the hosts draw at 22 pixels. So the
// icon the tray gets names that one size and gives the one picture for every size asked: each
// frame goes as the least Qt sends, two copies of the picture the host draws. An XEmbed tray
// paints the icon into its own window: painting goes to the icon as given, at the window's
// size, as before.
class HostSizedEngine : public QIconEngine {
public:
    static constexpr int HostSize = 22;
    explicit HostSizedEngine(const QIcon& icon)
        : icon_(icon), picture_(icon.pixmap(HostSize, HostSize)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize&, QIcon::Mode, QIcon::State) override { return picture_; }
    // Where painting goes (QIcon::paint asks this first): the icon as given.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {picture_.size()}; }
    QIconEngine* clone() const override { return new HostSizedEngine(*this); }
    QString key() const override { return QStringLiteral("TRxTrayIcon"); }

private:
    QIcon icon_;
    QPixmap picture_;
};

QIcon forTheTray(const QIcon& icon) {
    if (icon.isNull())
        return icon;
    return QIcon(new HostSizedEngine(icon));
}

} // namespace

TRxTrayIcon::TRxTrayIcon(QObject* owner)
    : QObject(owner), tray_(new QSystemTrayIcon(this)), timer_(new QTimer(this)) {
    timer_->setInterval(interval_);
    connect(timer_, &QTimer::timeout, this, &TRxTrayIcon::step);
    // Desktops that deliver the context click as an activation get the menu from here; the
    // others show the context menu themselves. Left and double clicks do nothing.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Context && menu_ && !tray_->contextMenu())
            menu_->popup(QCursor::pos());
    });
}

void TRxTrayIcon::preferPlainImageTransfer() {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

TRxTrayIcon::~TRxTrayIcon() {
    tray_->hide();
}

void TRxTrayIcon::setActive(bool on) {
    active_ = on;
    if (on) {
        showPicture();
        tray_->show();
    } else {
        tray_->hide();
    }
}

void TRxTrayIcon::setIcon(const QIcon& icon) {
    icon_ = icon;
    sentIcon_ = forTheTray(icon);
    showPicture();
}

void TRxTrayIcon::setIcons(const QList<QIcon>& icons) {
    icons_ = icons;
    sentIcons_.clear();
    for (const QIcon& icon : icons)
        sentIcons_.append(forTheTray(icon));
    frame_ = 0;
    if (animated_ && icons_.isEmpty())
        timer_->stop();
    else if (animated_)
        timer_->start();
    showPicture();
}

void TRxTrayIcon::setInterval(int ms) {
    interval_ = ms;
    timer_->setInterval(ms);
}

void TRxTrayIcon::setAnimated(bool on) {
    if (on == animated_)
        return;
    animated_ = on;
    frame_ = 0;
    if (on && !icons_.isEmpty())
        timer_->start();
    else
        timer_->stop();
    showPicture();
}

void TRxTrayIcon::setPopupMenu(QMenu* menu) {
    menu_ = menu;
    tray_->setContextMenu(menu);
}

void TRxTrayIcon::stopStepping() {
    if (!timer_->isActive())
        return;
    timer_->stop();
    frame_ = 0;
    tray_->setIcon(sentIcon_);
}

bool TRxTrayIcon::stepping() const {
    return timer_->isActive();
}

void TRxTrayIcon::setHint(const QString& text) {
    if (tray_->toolTip() != text)
        tray_->setToolTip(text);
}

QString TRxTrayIcon::hint() const {
    return tray_->toolTip();
}

void TRxTrayIcon::step() {
    if (icons_.isEmpty())
        return;
    frame_ = (frame_ + 1) % int(icons_.size());
    showPicture();
}

void TRxTrayIcon::showPicture() {
    const QIcon& next = animated_ && !icons_.isEmpty() ? sentIcons_.at(frame_) : sentIcon_;
    // Every change goes to the host (a repaint under XEmbed; under a StatusNotifierItem host a
    // signal, after which the host reads all of the icon's properties again and redraws): the
    // picture already shown is not sent again.
    if (next.cacheKey() != tray_->icon().cacheKey())
        tray_->setIcon(next);
}
