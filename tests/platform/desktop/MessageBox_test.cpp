// The real message box of the system layer, on the offscreen platform: the window it belongs
// to, its modality, whether it is kept above other windows, and its icon.
#include "platform/desktop/LinuxSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct Seen {
    bool found = false;
    QWidget* parent = nullptr;
    bool windowModal = false; // modal to its owner, not to the whole program
    bool onTop = false;
    qint64 iconKey = 0;
    QString text;
};

// Shows a box through the system layer and notes what it looked like while it was open; the
// box is closed as soon as it is seen, or after five seconds.
Seen openBox(platform::LinuxSystem& system) {
    Seen seen;
    QElapsedTimer waited;
    waited.start();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (waited.elapsed() > 5000)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w))
                        b->done(0);
            return;
        }
        seen.found = true;
        seen.parent = box->parentWidget();
        seen.windowModal = box->windowModality() == Qt::WindowModal;
        seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seen.iconKey = box->windowIcon().cacheKey();
        seen.text = box->text();
        box->done(0);
    });
    look.start(10);
    system.messageBox("Tivanel", "'31/02/07' is not a valid date", platform::MessageIcon::Error);
    return seen;
}

TEST(LinuxMessageBox, BelongsToTheShownWindowAndNeverOpensBehindOne) {
    platform::LinuxSystem system;
    QPixmap picture(16, 16);
    picture.fill(Qt::darkBlue);
    const QIcon saved = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(picture));

    // No window shown: the box belongs to none and is not kept above anything.
    Seen s = openBox(system);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.parent, nullptr);
    EXPECT_FALSE(s.onTop);
    EXPECT_TRUE(s.windowModal); // the tray menu stays usable while it is open
    EXPECT_EQ(s.text, "'31/02/07' is not a valid date");
    EXPECT_EQ(s.iconKey, QApplication::windowIcon().cacheKey()); // the application's icon

    // An ordinary window of ours is shown: the box is its own, and not kept above others.
    QWidget plain(nullptr, Qt::Dialog);
    plain.show();
    s = openBox(system);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.parent, &plain);
    EXPECT_FALSE(s.onTop);
    EXPECT_TRUE(s.windowModal);

    // An always-on-top window of ours is shown too (its flag set live, as the window utilities
    // do): the box belongs to the active window and is kept above, so that it cannot open
    // behind the always-on-top one.
    QWidget onTop(nullptr, Qt::Dialog);
    onTop.show();
    system.setTopMost(&onTop, true);
    for (QWidget* active : {&plain, &onTop}) {
        active->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(active));
        s = openBox(system);
        ASSERT_TRUE(s.found);
        EXPECT_EQ(s.parent, active);
        EXPECT_TRUE(s.onTop);
    }

    // Hidden, minimised and never-on-screen windows own nothing.
    plain.hide();
    onTop.setWindowState(Qt::WindowMinimized);
    QWidget offScreen(nullptr, Qt::Dialog);
    offScreen.setAttribute(Qt::WA_DontShowOnScreen);
    offScreen.show();
    s = openBox(system);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.parent, nullptr);
    EXPECT_FALSE(s.onTop);

    QApplication::setWindowIcon(saved);
}

} // namespace
