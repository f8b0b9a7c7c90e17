#include "platform/desktop/RxTrayIcon.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>

namespace {

// A picture that also carries a name: the absolute path of a file holding the same picture.
// A StatusNotifierItem host is told of each change over the session bus and then reads the
// icon's properties again; given a name it loads the file itself, so a change of frame costs
// a short text instead of the picture at every size, packed, sent and unpacked. Painting (the
// XEmbed tray paints the icon into its own window) still draws the picture itself.
class NamedPicture : public QIconEngine {
public:
    NamedPicture(const QIcon& picture, const QString& name) : picture_(picture), name_(name) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        picture_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return picture_.pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return picture_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return picture_.availableSizes(mode, state);
    }
    QString iconName() override { return name_; }
    bool isNull() override { return picture_.isNull(); }
    QString key() const override { return QStringLiteral("TivanelNamedPicture"); }
    QIconEngine* clone() const override { return new NamedPicture(picture_, name_); }

private:
    QIcon picture_;
    QString name_;
};

// A folder of our own for the frames' files (mkdtemp makes it mode 0700): a fixed name in a
// shared folder would let another user put a picture, or a link, in its place.
QString makePrivateFolder() {
    QByteArray base;
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QByteArray v = qgetenv(var);
        if (!v.isEmpty() && access(v.constData(), W_OK | X_OK) == 0) {
            base = v;
            break;
        }
    }
    if (base.isEmpty())
        base = "/tmp";
    QByteArray pattern = base + "/tivanel-tray-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

// The largest size of a picture up to 64 pixels (hosts draw tray icons at 16 to 32, more on
// dense screens): the host scales the file down to its own size.
QSize fileSize(const QIcon& picture) {
    QSize best;
    for (const QSize& s : picture.availableSizes())
        if (s.width() <= 64 && s.height() <= 64 &&
            s.width() * s.height() > best.width() * best.height())
            best = s;
    return best.isValid() ? best : QSize(32, 32);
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
    removeFrameFiles();
    if (!framesFolder_.isEmpty())
        QDir().rmdir(framesFolder_);
}

void TRxTrayIcon::nameFrames() {
    if (!named_.isEmpty() || icons_.isEmpty())
        return;
    if (framesFolder_.isEmpty())
        framesFolder_ = makePrivateFolder();
    // Each set of frames gets names of its own: a host may keep a picture it loaded by name.
    static int generation = 0;
    ++generation;
    QList<QIcon> named;
    for (int i = 0; i < icons_.size(); ++i) {
        const QIcon& picture = icons_.at(i);
        const QString file =
            QStringLiteral("%1/frame-%2-%3.png").arg(framesFolder_).arg(generation).arg(i);
        // A frame that cannot be written goes as it is: the host gets its pixels.
        if (framesFolder_.isEmpty() || !picture.pixmap(fileSize(picture)).save(file, "PNG"))
            named << picture;
        else
            named << QIcon(new NamedPicture(picture, file));
    }
    named_ = named;
}

void TRxTrayIcon::removeFrameFiles() {
    named_.clear();
    if (framesFolder_.isEmpty())
        return;
    QDir folder(framesFolder_);
    for (const QString& f : folder.entryList({QStringLiteral("frame-*.png")}, QDir::Files))
        folder.remove(f);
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
    removeFrameFiles();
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
    QIcon next = icon_;
    if (animated_ && !icons_.isEmpty()) {
        nameFrames();
        next = named_.at(frame_);
    }
    // Every change is sent to the host (over the session bus, or as a repaint): the same
    // picture is not sent again.
    if (next.cacheKey() != tray_->icon().cacheKey())
        tray_->setIcon(next);
}
