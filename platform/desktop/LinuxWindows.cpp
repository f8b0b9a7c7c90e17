// Top-level windows and synthetic keys. On X11 these reach every top-level window of the
// display and type through the XTest extension; elsewhere (offscreen, Wayland) they reach the
// program's own windows only, and typing does nothing.
#include "platform/desktop/KeyTable.h"
#include "platform/desktop/LinuxSystem.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <string>
#include <vector>

// Xlib defines names (None, Bool, Status...) that clash with Qt: it comes after Qt.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace platform {

namespace {

// The X display the program runs on, or null when it does not run on X11.
Display* x11Display() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return nullptr;
    if (Display* d = x11->display())
        return d;
    // The platform plugin talks to the server without Xlib: open a connection of our own.
    static Display* own = XOpenDisplay(nullptr);
    return own;
}

// Window handles name windows that other programs own and may destroy at any moment: an
// error from the server about them is expected and must not end the program.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : display_(d), previous_(XSetErrorHandler(&ignore)) {}
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    static int ignore(Display*, XErrorEvent*) { return 0; }
    Display* display_;
    XErrorHandler previous_;
};

Atom atom(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// Reads a whole property of the given type; empty when absent, of another type or format.
std::vector<unsigned char> property(Display* d, Window w, Atom name, Atom type, int format,
                                    unsigned long* items = nullptr) {
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned char> bytes;
    if (XGetWindowProperty(d, w, name, 0, 65536, False, type, &actualType, &actualFormat, &count,
                           &after, &data) == Success &&
        data) {
        if (actualType == type && actualFormat == format) {
            // Xlib hands 32-bit items back as longs.
            const std::size_t itemSize = format == 8    ? 1
                                         : format == 16 ? sizeof(short)
                                                        : sizeof(long);
            bytes.assign(data, data + count * itemSize);
            if (items)
                *items = count;
        }
        XFree(data);
    }
    return bytes;
}

std::vector<long> longs(Display* d, Window w, Atom name, Atom type) {
    unsigned long count = 0;
    const std::vector<unsigned char> bytes = property(d, w, name, type, 32, &count);
    std::vector<long> values(count);
    for (unsigned long i = 0; i < count; ++i)
        values[i] = reinterpret_cast<const long*>(bytes.data())[i];
    return values;
}

std::string windowTitle(Display* d, Window w) {
    const Atom utf8 = atom(d, "UTF8_STRING");
    std::vector<unsigned char> name = property(d, w, atom(d, "_NET_WM_NAME"), utf8, 8);
    if (!name.empty())
        return std::string(name.begin(), name.end());
    XTextProperty text{};
    if (!XGetWMName(d, w, &text) || !text.value)
        return {};
    std::string title;
    if (text.encoding == XA_STRING) // Latin-1
        title = QString::fromLatin1(reinterpret_cast<const char*>(text.value), int(text.nitems))
                    .toStdString();
    else if (text.encoding == utf8)
        title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    else {
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(d, &text, &list, &count) == Success && list) {
            if (count > 0)
                title = list[0];
            XFreeStringList(list);
        }
    }
    XFree(text.value);
    return title;
}

bool hasWmState(Display* d, Window w) {
    const Atom wmState = atom(d, "WM_STATE");
    return !property(d, w, wmState, wmState, 32).empty();
}

// A window manager puts each program's window in a frame of its own; the program's window is
// the one inside carrying WM_STATE. Without a window manager the window is its own client.
Window clientOf(Display* d, Window frame) {
    if (hasWmState(d, frame))
        return frame;
    std::vector<Window> level{frame};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window w : level) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(d, w, &root, &parent, &children, &count))
                continue;
            for (unsigned int i = 0; i < count; ++i)
                next.push_back(children[i]);
            if (children)
                XFree(children);
        }
        for (Window w : next)
            if (hasWmState(d, w))
                return w;
        level = std::move(next);
    }
    return frame;
}

// Top-level windows of the display, the topmost first.
std::vector<Window> topLevelWindows(Display* d) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return windows;
    for (unsigned int i = count; i-- > 0;) // XQueryTree lists bottom to top
        windows.push_back(clientOf(d, children[i]));
    if (children)
        XFree(children);
    return windows;
}

bool isViewable(Display* d, Window w) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable;
}

// Whether a window manager that follows the desktop conventions handles activation.
bool managerActivates(Display* d) {
    const Atom active = atom(d, "_NET_ACTIVE_WINDOW");
    for (long a : longs(d, DefaultRootWindow(d), atom(d, "_NET_SUPPORTED"), XA_ATOM))
        if (Atom(a) == active)
            return true;
    return false;
}

// Raises the window and gives it the keyboard: through the window manager when there is one,
// directly otherwise.
void activate(Display* d, Window w) {
    XRaiseWindow(d, w);
    if (managerActivates(d)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // asked for by a tool acting for the user
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else if (isViewable(d, w)) {
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
    }
}

bool isIconicX11(Display* d, Window w) {
    const Atom wmState = atom(d, "WM_STATE");
    const std::vector<long> state = longs(d, w, wmState, wmState);
    if (!state.empty() && state[0] == IconicState)
        return true;
    const Atom hidden = atom(d, "_NET_WM_STATE_HIDDEN");
    for (long a : longs(d, w, atom(d, "_NET_WM_STATE"), XA_ATOM))
        if (Atom(a) == hidden)
            return true;
    return false;
}

// Without X11: the program's own top-level widgets, the handle being the widget's address.
// A handle is used only after it is found among the live widgets.
QWidget* ownWindow(WindowHandle h) {
    if (h == 0 || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (reinterpret_cast<WindowHandle>(w) == h)
            return w;
    return nullptr;
}

} // namespace

WindowHandle LinuxSystem::findWindow(const std::string& title) {
    if (Display* d = x11Display()) {
        ErrorTrap trap(d);
        for (Window w : topLevelWindows(d))
            if (windowTitle(d, w) == title)
                return WindowHandle(w);
        return 0;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle().toStdString() == title)
            return reinterpret_cast<WindowHandle>(w);
    return 0;
}

void LinuxSystem::showWindow(WindowHandle h, WindowShow how) {
    if (h == 0)
        return;
    if (Display* d = x11Display()) {
        ErrorTrap trap(d);
        const auto w = Window(h);
        if (how == WindowShow::Hide) {
            XWithdrawWindow(d, w, DefaultScreen(d));
        } else { // visible, on top, active
            XMapRaised(d, w);
            activate(d, w);
        }
        return;
    }
    QWidget* w = ownWindow(h);
    if (!w)
        return;
    switch (how) {
    case WindowShow::Hide:
        w->hide();
        break;
    case WindowShow::Show:
        w->show();
        w->raise();
        w->activateWindow();
        break;
    case WindowShow::ShowNormal:
    case WindowShow::Restore:
        w->showNormal();
        w->raise();
        w->activateWindow();
        break;
    }
}

bool LinuxSystem::isIconic(WindowHandle h) {
    if (h == 0)
        return false;
    if (Display* d = x11Display()) {
        ErrorTrap trap(d);
        return isIconicX11(d, Window(h));
    }
    QWidget* w = ownWindow(h);
    return w && w->isMinimized();
}

void LinuxSystem::bringWindowToTop(WindowHandle h) {
    if (h == 0)
        return;
    if (Display* d = x11Display()) {
        ErrorTrap trap(d);
        activate(d, Window(h));
        return;
    }
    if (QWidget* w = ownWindow(h)) {
        w->raise();
        w->activateWindow();
    }
}

void LinuxSystem::setForegroundWindow(WindowHandle h) {
    bringWindowToTop(h);
}

void LinuxSystem::setFocus(WindowHandle h) {
    if (h == 0)
        return;
    if (Display* d = x11Display()) {
        ErrorTrap trap(d);
        if (isViewable(d, Window(h)))
            XSetInputFocus(d, Window(h), RevertToParent, CurrentTime);
        return;
    }
    if (QWidget* w = ownWindow(h)) {
        w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
    }
}

void LinuxSystem::sendKey(std::uint8_t virtualKey, std::uint8_t, bool down) {
    Display* d = x11Display();
    if (!d)
        return;
    static const bool hasXTest = [d] {
        int event = 0, error = 0, major = 0, minor = 0;
        return XTestQueryExtension(d, &event, &error, &major, &minor) == True;
    }();
    if (!hasXTest)
        return;
    const std::uint32_t keysym = keysymForVirtualKey(virtualKey);
    if (keysym == 0)
        return;
    const KeyCode code = XKeysymToKeycode(d, keysym);
    if (code == 0)
        return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XFlush(d); // the server sees the event now, not at the next request
}

CharacterKey LinuxSystem::characterKey(char c) {
    const auto key = std::uint16_t(usKeyScan(c));
    return {std::uint8_t(key & 0xFF), std::uint8_t(key >> 8)};
}

std::uint8_t LinuxSystem::scanCode(std::uint8_t virtualKey) {
    return std::uint8_t(usScanCode(virtualKey));
}

} // namespace platform
