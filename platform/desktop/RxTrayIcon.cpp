#include "platform/desktop/RxTrayIcon.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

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
    showPicture();
}

void TRxTrayIcon::setIcons(const QList<QIcon>& icons) {
    icons_ = icons;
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
    tray_->setIcon(icon_);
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
    const QIcon& next = animated_ && !icons_.isEmpty() ? icons_.at(frame_) : icon_;
    // Every change goes to the host (a repaint under XEmbed; under a StatusNotifierItem host a
    // signal, after which the host reads all of the icon's properties again and redraws): the
    // picture already shown is not sent again.
    if (next.cacheKey() != tray_->icon().cacheKey())
        tray_->setIcon(next);
}
