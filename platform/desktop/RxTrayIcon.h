#pragma once
#include <QIcon>
#include <QList>
#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QTimer;

// Notification-area icon. `Active` shows or removes it; the right button opens `PopupMenu`
// at the pointer (left and double clicks do nothing); while `Animated` it steps through
// `Icons` every `Interval` milliseconds, and shows `Icon` again when it stops.
class TRxTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TRxTrayIcon(QObject* owner = nullptr);
    ~TRxTrayIcon() override;

    // Call before the application object exists. On X11 each animation frame is a repaint of
    // the icon's window; through shared-memory images every repaint of a region that was just
    // sent first waits for the X server to answer (a round trip that wakes two threads, three
    // times the wake-ups of the frame itself). A tray program's windows are small: plain image
    // requests cost less. A value the user has set for the variable is left as it is.
    static void preferPlainImageTransfer();

    bool Active() const { return active_; }
    void setActive(bool on);
    QIcon Icon() const { return icon_; }
    void setIcon(const QIcon& icon);
    QList<QIcon> Icons() const { return icons_; }
    void setIcons(const QList<QIcon>& icons);
    int Interval() const { return interval_; }
    void setInterval(int ms);
    bool Animated() const { return animated_; }
    void setAnimated(bool on);
    QMenu* PopupMenu() const { return menu_; }
    void setPopupMenu(QMenu* menu);

    // Stops the stepping and shows `Icon` while `Animated` stays on: the busy work is done and
    // what is left is waiting for a person (a box), which needs no moving picture.
    void stopStepping();
    bool stepping() const; // the pictures are being stepped through now

    // The text shown while the pointer rests on the icon. Each change goes to the notification
    // area's host, so the same text is not sent again.
    void setHint(const QString& text);
    QString hint() const;

    QSystemTrayIcon* trayIcon() const { return tray_; }
    int frame() const { return frame_; } // index into Icons of the picture shown while animated

private:
    void showPicture();
    void step();

    bool active_ = false;
    bool animated_ = false;
    int interval_ = 25;
    int frame_ = 0;
    QIcon icon_;
    QList<QIcon> icons_;
    QIcon sentIcon_; // icon_ and icons_ as the tray gets them
    QList<QIcon> sentIcons_;
    QMenu* menu_ = nullptr;
    QSystemTrayIcon* tray_;
    QTimer* timer_;
};
