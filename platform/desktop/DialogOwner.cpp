#include "platform/desktop/DialogOwner.h"

#include <QApplication>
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

} // namespace platform
