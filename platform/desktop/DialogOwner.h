#pragma once
#include "platform/os/System.h"

#include <string>

class QWidget;

namespace platform {

// Where a message box shown now belongs.
struct DialogPlace {
    // The window of this application that the box is modal to and owned by: the open modal
    // box, else the active window, else a shown window (one kept above others first). Null
    // when no window is shown. Hidden and minimised windows, windows never put on screen
    // (WA_DontShowOnScreen), menus, tool tips and windows outside the window manager's care
    // do not count.
    QWidget* owner = nullptr;
    // Kept above other windows, because a shown window of ours is: the box must not open
    // behind it. Not when no window of ours is shown.
    bool onTop = false;
};
DialogPlace dialogPlace();

// Whether `window` is kept above ordinary windows (set on the widget or on its native window).
bool keptOnTop(const QWidget* window);

// The program's message box: one "OK" button, modal to and owned by the window that is showing
// (see dialogPlace); returns when the user closed it.
void showMessageBox(const std::string& title, const std::string& text, MessageIcon icon);

} // namespace platform
