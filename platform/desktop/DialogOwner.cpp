#include "platform/desktop/DialogOwner.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

bool isShownWindow(const QWidget* w) {
    if (!w || !w->isWindow() || !w->isVisible() || w->isMinimized() ||
        w->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    if (w->windowFlags() & Qt::X11BypassWindowManagerHint)
        return false; // the tray icon's own window, and the like
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

bool keptOnTop(const QWidget* window) {
    if (!window)
        return false;
    if (window->windowFlags() & Qt::WindowStaysOnTopHint)
        return true;
    // A shown window takes the hint on its native window (changing the widget's flags would
    // hide it), so look there too.
    const QWindow* native = window->windowHandle();
    return native && (native->flags() & Qt::WindowStaysOnTopHint);
}

DialogPlace dialogPlace() {
    DialogPlace place;
    QWidget* shownOnTop = nullptr;
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!isShownWindow(w))
            continue;
        if (keptOnTop(w) && !shownOnTop)
            shownOnTop = w;
        if (!shown)
            shown = w;
    }
    place.onTop = shownOnTop != nullptr;
    if (QWidget* modal = QApplication::activeModalWidget(); isShownWindow(modal))
        place.owner = modal;
    else if (QWidget* active = QApplication::activeWindow(); isShownWindow(active))
        place.owner = active;
    else
        place.owner = shownOnTop ? shownOnTop : shown;
    return place;
}

void showMessageBox(const std::string& title, const std::string& text, MessageIcon icon) {
    // Owned by the window that is showing (a transient of it for the window manager, centred
    // on it) and kept above others when a window of ours is, so that the box never opens
    // behind a window of ours. With no window shown it belongs to none and floats like any other.
    const DialogPlace place = dialogPlace();
    QMessageBox box(place.owner);
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case MessageIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    // Modal to its own window (and to the window that owns it, if any), not to the whole
    // program: the tray icon must still open its menu, so that Exit stays reachable.
    box.setWindowModality(Qt::WindowModal);
    // Last: the box sets its own window flags again while it is being filled in.
    if (place.onTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

} // namespace platform
